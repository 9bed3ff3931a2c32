// The window links SDL3 statically next to glib (the Secret Service key store uses it). SDL
// 3.2.10's tray code defined its own global pointers named g_object_ref and g_object_ref_sink,
// which then stood in for glib's functions everywhere: the first call jumped into data and
// crashed. setup-toolkit patches them private.
#include <SDL3/SDL_tray.h>
#include <glib-object.h>
#include <gtest/gtest.h>

namespace {

TEST(StaticSdl, LeavesGlibsObjectFunctionsAlone) {
  // Pulls SDL's tray code into the program, as any use of SDL's tray would.
  volatile auto create_tray = &SDL_CreateTray;
  (void)create_tray;
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* extra = G_OBJECT(g_object_ref(object));
  EXPECT_EQ(extra, object);
  GObject* sunk = G_OBJECT(g_object_ref_sink(object));
  EXPECT_EQ(sunk, object);
  g_object_unref(sunk);
  g_object_unref(extra);
  g_object_unref(object);
}

}  // namespace
