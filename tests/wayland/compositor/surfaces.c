/* The fake compositor's surfaces: wl_compositor, wl_surface with its frame
 * callbacks and buffers (their size read as wl_shm has it), wl_region, and
 * the viewporter and fractional scale where the case offers them. */
#define _GNU_SOURCE
#include <stdlib.h>
#include <string.h>

#include "fake.h"
#include "fractional-scale-v1-server-protocol.h"
#include "viewporter-server-protocol.h"

/* The user data is the struct that compositor_request allocates with the wl_surface, so this holds
   for wl_surface resources. It is valid until surface_gone frees it. */
struct surface *surface_of(struct wl_resource *resource) {
  return wl_resource_get_user_data(resource);
}

/* --- frame callbacks -------------------------------------------------------- */

static void callback_gone(struct wl_resource *resource) {
  /* Unlinking in the destructor keeps the surface's list whole however the callback ends:
     answered, dropped with its surface, or destroyed with the client. */
  wl_list_remove(wl_resource_get_link(resource));
}

static void answer_callbacks(struct surface *surface) {
  struct wl_resource *callback, *next;
  /* The safe form is needed because destroying a callback unlinks it, through callback_gone, while
     the list is being walked. */
  wl_resource_for_each_safe(callback, next, &surface->callbacks) {
    /* The value sent is the frame count, not milliseconds. A commit before any buffer answers with
       0. */
    wl_callback_send_done(callback, (uint32_t)fake.frames);
    wl_resource_destroy(callback);
  }
}

/* --- wl_surface --------------------------------------------------------------- */

static void buffer_gone(struct wl_listener *listener, void *data) {
  (void)data;
  /* Runs when the client destroys a buffer it attached but has not committed; the next commit then
     counts as one without a buffer. */
  struct surface *surface = wl_container_of(listener, surface, buffer_gone);
  wl_list_remove(&listener->link);
  /* A link that points to itself can be removed again without harm. The attach, take_buffer and
     surface_gone paths all remove it without asking whether it is in use. */
  wl_list_init(&listener->link);
  surface->pending_buffer = NULL;
}

static void take_buffer(struct surface *surface) {
  struct wl_resource *buffer = surface->pending_buffer;
  /* The buffer stops being pending here, so its later destruction no longer concerns this surface. */
  wl_list_remove(&surface->buffer_gone.link);
  wl_list_init(&surface->buffer_gone.link);
  surface->pending_buffer = NULL;
  /* This gives NULL for a buffer that does not come from wl_shm, and the report then says -1x-1. */
  struct wl_shm_buffer *shm = wl_shm_buffer_get(buffer);
  ++fake.frames;
  report("frame %d surface %u %dx%d scale %d viewport %dx%d", fake.frames,
         wl_resource_get_id(surface->resource), shm ? wl_shm_buffer_get_width(shm) : -1,
         shm ? wl_shm_buffer_get_height(shm) : -1,
         surface->scale, surface->destination.width, surface->destination.height);
  /* The pixels are never read, so the buffer can go back at once. With --hold-buffers it never
     does, and the client has to manage with the buffers it still has free. */
  if (!fake.options.hold_buffers) wl_buffer_send_release(buffer);
}

static void surface_request(struct wl_resource *resource, const char *request,
                            union wl_argument *args) {
  struct surface *surface = surface_of(resource);
  if (strcmp(request, "attach") == 0) {
    /* A second attach before a commit replaces the first, so the listener must leave the old
       buffer before it joins the new one. A NULL buffer is allowed and leaves nothing pending. */
    wl_list_remove(&surface->buffer_gone.link);
    wl_list_init(&surface->buffer_gone.link);
    surface->pending_buffer = (struct wl_resource *)args[0].o;
    if (surface->pending_buffer) {
      wl_resource_add_destroy_listener(surface->pending_buffer, &surface->buffer_gone);
    }
  } else if (strcmp(request, "frame") == 0) {
    /* Made without make_resource, since wl_callback has no requests to dispatch; only the
       destructor is needed. */
    struct wl_resource *callback = wl_resource_create(wl_resource_get_client(resource),
                                                      &wl_callback_interface, 1, args[0].n);
    wl_resource_set_implementation(callback, NULL, NULL, callback_gone);
    /* Inserting after the last element appends, so callbacks are answered in the order they were
       asked for. */
    wl_list_insert(surface->callbacks.prev, wl_resource_get_link(callback));
  } else if (strcmp(request, "set_buffer_scale") == 0) {
    /* Held until the commit, as wl_surface state is double-buffered; the scale in the report is
       the one committed with that buffer. */
    surface->pending_scale = args[0].i;
  } else if (strcmp(request, "commit") == 0) {
    surface->scale = surface->pending_scale;
    /* The role's hook runs before the buffer is taken, so the first configure is queued ahead of
       the release, the callbacks and the keyboard's enter. */
    if (surface->committed) surface->committed(surface);
    /* Remembered now because take_buffer clears pending_buffer. */
    const bool framed = surface->pending_buffer != NULL;
    if (framed) take_buffer(surface);
    answer_callbacks(surface);
    /* Must stay last: it may freeze or post the error and not return. By then the frame is
       reported and its callbacks are answered, and freeze flushes those events to the client. */
    if (framed) frame_committed(resource);
  }
}

static void surface_gone(struct wl_resource *resource) {
  struct surface *surface = surface_of(resource);
  /* A pending buffer can outlive the surface, and its destruction would otherwise call a listener
     inside freed memory. */
  wl_list_remove(&surface->buffer_gone.link);
  struct wl_resource *callback, *next;
  /* The callbacks go before the struct is freed, because callback_gone unlinks each from a list
     whose head lives in it. */
  wl_resource_for_each_safe(callback, next, &surface->callbacks) wl_resource_destroy(callback);
  if (fake.focus == resource) fake.focus = NULL;
  free(surface);
}

/* --- wl_compositor ------------------------------------------------------------ */

static void compositor_request(struct wl_resource *resource, const char *request,
                               union wl_argument *args) {
  struct wl_client *client = wl_resource_get_client(resource);
  const uint32_t version = (uint32_t)wl_resource_get_version(resource);
  if (strcmp(request, "create_surface") == 0) {
    struct surface *surface = calloc(1, sizeof *surface);
    /* The protocol's default scale is 1, where calloc would leave 0 for a client that never sets
       it. */
    surface->pending_scale = surface->scale = 1;
    wl_list_init(&surface->callbacks);
    /* Set up before the resource exists, so that the first attach, or a surface destroyed without
       one, can remove the link unconditionally. */
    wl_list_init(&surface->buffer_gone.link);
    surface->buffer_gone.notify = buffer_gone;
    surface->resource = make_resource(client, &wl_surface_interface, version, args[0].n,
                                      surface_request, surface, surface_gone);
  } else if (strcmp(request, "create_region") == 0) {
    make_resource(client, &wl_region_interface, 1, args[0].n, NULL, NULL, NULL);
  }
}

static void bind_compositor(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  make_resource(client, &wl_compositor_interface, version, id, compositor_request, NULL, NULL);
}

/* --- the viewporter and fractional scale --------------------------------------- */

static void viewport_request(struct wl_resource *resource, const char *request,
                             union wl_argument *args) {
  struct surface *surface = wl_resource_get_user_data(resource);
  if (strcmp(request, "set_destination") == 0) {
    /* Takes effect at once and does not wait for the commit, so the next frame reported carries
       it. */
    surface->destination = (struct size){args[0].i, args[1].i};
  } else if (strcmp(request, "destroy") == 0) {
    /* Back to 0x0, which the report uses for no viewport. The dispatcher destroys the resource
       after this handler returns. */
    surface->destination = (struct size){0, 0};
  }
}

static void viewporter_request(struct wl_resource *resource, const char *request,
                               union wl_argument *args) {
  if (strcmp(request, "get_viewport") == 0) {
    make_resource(wl_resource_get_client(resource), &wp_viewport_interface, 1, args[0].n,
                  viewport_request, surface_of((struct wl_resource *)args[1].o), NULL);
  }
}

static void bind_viewporter(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  make_resource(client, &wp_viewporter_interface, version, id, viewporter_request, NULL, NULL);
}

static void fractional_request(struct wl_resource *resource, const char *request,
                               union wl_argument *args) {
  if (strcmp(request, "get_fractional_scale") == 0) {
    struct wl_resource *scale =
        make_resource(wl_resource_get_client(resource), &wp_fractional_scale_v1_interface, 1,
                      args[0].n, NULL, NULL, NULL);
    /* The protocol counts the scale in 120ths: --fraction 180 means 1.5. It is sent once, as soon
       as the object is made. */
    wp_fractional_scale_v1_send_preferred_scale(scale, fake.options.fraction);
  }
}

static void bind_fractional(struct wl_client *client, void *data, uint32_t version, uint32_t id) {
  (void)data;
  make_resource(client, &wp_fractional_scale_manager_v1_interface, version, id,
                fractional_request, NULL, NULL);
}

void add_surface_globals(void) {
  wl_global_create(fake.display, &wl_compositor_interface, 4, NULL, bind_compositor);
  /* A fraction brings the viewporter with it, because a client drawing at a fractional scale needs
     a viewport to map its buffer to the logical size. */
  if (fake.options.viewporter || fake.options.fraction > 0) {
    wl_global_create(fake.display, &wp_viewporter_interface, 1, NULL, bind_viewporter);
  }
  if (fake.options.fraction > 0) {
    wl_global_create(fake.display, &wp_fractional_scale_manager_v1_interface, 1, NULL,
                     bind_fractional);
  }
}
