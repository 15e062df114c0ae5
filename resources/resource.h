// Identifiers of the executable's string table (resources/Quellmoor.rc).
// Included by the resource script and by the C++ code that loads the texts.
#pragma once

// The About dialog's two links.
#define IDS_SHELL_OPEN 1      // "open": the shell operation on both links
#define IDS_MAIL_SCHEME 2     // "mailto"
#define IDS_MAIL_USER 3       // the author's mail user name
#define IDS_MAIL_DOMAIN 4     // the author's mail domain
#define IDS_MAIL_FIELD 5      // "subject"
#define IDS_MAIL_FORMAT 6     // "%s:%s@%s?%s=%s"
#define IDS_HOME_PAGE 7       // the home-page address, also Label3's caption
