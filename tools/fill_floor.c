/* The floor of a frame for tools/cost_bench.py --floor: what the cheapest
 * frame that fills the screen as the hack's does costs on the same GL. It is
 * a hack of the same shape (GLX on the root window, `--root` taken and
 * ignored, the whole 30000 microseconds slept after each frame, ended by
 * SIGTERM), whose frame is the least the hack's picture needs: the depth
 * and stencil cleared together, then one quad over the whole screen, lit
 * by a colour at each corner, textured from a 256x256 texture without
 * mipmaps (nearest texel, repeated, modulated), depth-tested. So every pixel
 * is one textured fragment shaded, as in the hack's cut frame, and nothing
 * is drawn behind it: no geometry, no fragment failing the depth test.
 *
 *     cc -O2 -o fill-floor tools/fill_floor.c -lGL -lX11
 */
#include <GL/gl.h>
#include <GL/glx.h>
#include <X11/Xlib.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#ifndef GL_BGRA
#define GL_BGRA 0x80E1
#endif

enum { Side = 256, DelayMicroseconds = 30000 };

int main(void) {
  Display* display = XOpenDisplay(NULL);
  if (display == NULL) {
    fputs("fill-floor: cannot open the display\n", stderr);
    return 1;
  }
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  XGetWindowAttributes(display, root, &attributes);
  int wanted[] = {GLX_RGBA, GLX_DOUBLEBUFFER, GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8,
                  GLX_BLUE_SIZE, 8, GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, None};
  XVisualInfo* visual = glXChooseVisual(display, DefaultScreen(display), wanted);
  GLXContext context = visual ? glXCreateContext(display, visual, NULL, True) : NULL;
  if (context == NULL || !glXMakeCurrent(display, root, context)) {
    fputs("fill-floor: no GL context on the root window\n", stderr);
    return 1;
  }
  glViewport(0, 0, attributes.width, attributes.height);

  /* Texels of every colour, none alike in a row: no run of one value for a
   * cache to favour. */
  static uint32_t texels[Side * Side];
  for (uint32_t i = 0; i < Side * Side; i++) texels[i] = (i * 2654435761u) | 0xFF000000u;
  GLuint texture;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Side, Side, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDisable(GL_DITHER);

  for (unsigned frame = 0;; frame++) {
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    /* The texture slides a little each frame, as the hack's turns. */
    const float s = (float)(frame % 256) / 256.0f;
    glBegin(GL_QUADS);
    glColor3f(0.9f, 0.8f, 0.7f);
    glTexCoord2f(s, 0.0f);
    glVertex3f(-1.0f, -1.0f, 0.5f);
    glColor3f(0.6f, 0.8f, 0.7f);
    glTexCoord2f(s + 8.0f, 0.0f);
    glVertex3f(1.0f, -1.0f, 0.5f);
    glColor3f(0.9f, 0.5f, 0.7f);
    glTexCoord2f(s + 8.0f, 6.0f);
    glVertex3f(1.0f, 1.0f, 0.5f);
    glColor3f(0.9f, 0.8f, 0.3f);
    glTexCoord2f(s, 6.0f);
    glVertex3f(-1.0f, 1.0f, 0.5f);
    glEnd();
    glXSwapBuffers(display, root);
    usleep(DelayMicroseconds);
  }
}
