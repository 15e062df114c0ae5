"""What the test groups (tests/e2e, native, web, release) and the benchmarks
in tools/ share: the real programs started, watched and photographed on
private X servers. A module a subject; this package itself gives nothing,
so a test imports what it uses from the module that has it
(`from harness.process import wait_until`, `from harness import daemon as dh`).

  process        bounded waits and their limits, running a command,
                 ending a process group
  build          what the build made and where (the paths the environment
                 gives), the scratch folders
  xserver        Xvfb and two-monitor Xorg, a Display with its scratch
                 folder, screenshots, a window's place, the X pointer, X
                 input through xdotool
  wine           the wine command, Windows paths, a prefix's environment,
                 the prefix prepared once per build
  images         Image, the images of an icon file
  saver          a Windows program started through launch.exe (Saver), its
                 trace and windows, message boxes, the taskbar's entries,
                 the About window
  session        Session: an X display and a Wine prefix of its own, and
                 its watchdog
  scene          the scene's picture as a person describes it
                 (scene_faults, Scene) and the waits for it
  frozen_frames  the Windows build stopped and photographed at known tick
                 counts
  same_picture   two builds' pictures of the same moment compared, and the
                 whole comparison with the Windows build
  hack           the native hack on a private Xvfb, windows made by the
                 test, GLX visuals, Mesa's counters
  daemon         the XScreenSaver daemon with the hack in its list, its
                 user, the hack installed
  chromium       headless Chromium over the DevTools protocol, a server for
                 the built page
  pe             a Windows program file's resources, layout, time stamp and
                 checksum, and what the shipped Quellmoor.scr is held to
  release        the Debian release, and the programs only some releases
                 have: a test skipped with the reason where its release
                 lacks one
  sway           headless sway and cage, quellmoor-wayland run there,
                 grim's screenshots, wtype's keys, the virtual pointer
  mutter         headless Mutter on a session bus of its own, its
                 ScreenCast frames, RemoteDesktop keys, gnome-session
  fake_compositor  the tests' own Wayland compositor playing one odd case
                 of what a compositor sends, and the frames the Wayland
                 program attaches there

cmake/TestGroups.cmake puts tests/ on every Python test's PYTHONPATH; a
group's own folder holds its tests and what only they use.

Running: `tools/build.sh`, then `ctest --test-dir build -L e2e -j4` (a
group) or `ctest --test-dir build -R e2e.test_modes --output-on-failure`
(one file). By hand, from the group's folder with tests/ on PYTHONPATH and
the variables of harness.build set (`ctest --test-dir build -N -V -R NAME`
lists them): `python3 -m unittest -v test_modes`.
"""
