// Screen capture over XCB: every failure of the display is a value returned on this connection
// (Xlib would route errors through a process-wide handler whose default ends the process).
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "platform/screen_capture.hpp"

namespace vestrel {
namespace {

// Rows fetched per request: the display and this process each hold a band or two of about a
// megabyte at a time (a size the allocator reuses), not a second copy of a whole monitor.
constexpr std::uint64_t kBandBytes = 1 << 20;
// Bands asked for beyond the one being converted.
constexpr std::uint32_t kBandsAhead = 1;

// Replies from XCB are malloc'd blocks the caller must free, so std::free is the deleter.
template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// Wraps a reply, which may be null after a failed request, so every return path frees it.
template <class Reply>
ReplyPtr<Reply> own(Reply* reply) {
  return ReplyPtr<Reply>(reply, &std::free);
}

class X11ScreenCapture final : public ScreenCapture {
 public:
  // With a null name xcb_connect uses $DISPLAY and writes the display's screen number into
  // screen_number_; a failed connection is still an object, and every method then returns nothing.
  X11ScreenCapture() : connection_(xcb_connect(nullptr, &screen_number_)) {
    if (xcb_connection_has_error(connection_) != 0) return;
    auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    // Steps the roots iterator to that screen; when the display has fewer screens, screen_ stays
    // null and monitors and capture return nothing.
    for (int i = 0; i < screen_number_ && roots.rem > 0; ++i) xcb_screen_next(&roots);
    if (roots.rem > 0) screen_ = roots.data;
  }
  ~X11ScreenCapture() override { xcb_disconnect(connection_); }  // also frees a failed connection
  X11ScreenCapture(const X11ScreenCapture&) = delete;
  X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

  std::optional<std::vector<ScreenArea>> monitors() override {
    if (screen_ == nullptr || xcb_connection_has_error(connection_) != 0) return std::nullopt;
    // The whole root window, the fallback area when RandR gives no monitor that survives clamping.
    const ScreenArea root{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    std::vector<ScreenArea> areas;
    for (const auto& area : randr_monitors()) {
      // Monitors that clamp_to_screen rejects are dropped instead of failing the list.
      if (auto clamped = clamp_to_screen(area, root.width, root.height)) areas.push_back(*clamped);
    }
    if (areas.empty()) areas.push_back(root);
    return areas;
  }

  std::optional<ScreenShot> capture(const ScreenArea& area) override {
    if (screen_ == nullptr || xcb_connection_has_error(connection_) != 0) return std::nullopt;
    // The requested area is cut to the root window first; an area wholly outside it yields
    // nothing.
    const auto inside = clamp_to_screen(area, screen_->width_in_pixels, screen_->height_in_pixels);
    if (!inside) return std::nullopt;
    const auto layout = pixel_layout(inside->width);
    if (!layout) return std::nullopt;
    // Destination rows are packed at 4 bytes a pixel, while source rows use the display's own
    // padded row_bytes.
    const std::size_t row_rgba = std::size_t{inside->width} * 4;
    ScreenShot shot{inside->width, inside->height, {}, row_rgba * inside->height};
    shot.rgba.reset(new (std::nothrow) std::uint8_t[shot.size]);
    if (!shot.rgba) return std::nullopt;
    // A row over a megabyte still gets one row per band. Example: 1920 pixels at 32 bits give
    // 7680-byte rows, so 1048576 / 7680 = 136 rows a band.
    const auto band_rows = static_cast<std::uint32_t>(std::max<std::uint64_t>(1, kBandBytes / layout->row_bytes));
    // Rounds up: 1080 rows at 136 a band give 8 bands, the last holding 1080 - 952 = 128 rows.
    const std::uint32_t bands = (inside->height + band_rows - 1) / band_rows;
    std::vector<xcb_get_image_cookie_t> cookies(bands);
    std::uint32_t requested = 0;
    // The next band is asked for before this one is converted, so the display reads it meanwhile.
    const auto request_up_to = [&](std::uint32_t count) {
      // `requested` counts the cookies sent so far, so each band is asked for exactly once,
      // whichever call reaches it.
      for (; requested < std::min(count, bands); ++requested) {
        const std::uint32_t top = requested * band_rows;
        cookies[requested] = xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root,
                                           static_cast<std::int16_t>(inside->x),
                                           static_cast<std::int16_t>(inside->y + static_cast<std::int32_t>(top)),
                                           static_cast<std::uint16_t>(inside->width),
                                           static_cast<std::uint16_t>(std::min(band_rows, inside->height - top)),
                                           ~std::uint32_t{0});
      }
    };
    for (std::uint32_t band = 0; band < bands; ++band) {
      request_up_to(band + 1 + kBandsAhead);
      const std::uint32_t top = band * band_rows;
      const std::uint32_t rows = std::min(band_rows, inside->height - top);
      xcb_generic_error_t* error = nullptr;
      // An error reply is only freed, not reported: the band then shows up as a null reply and
      // fails the capture.
      auto reply = own(xcb_get_image_reply(connection_, cookies[band], &error));
      std::free(error);
      const auto* data = reply ? xcb_get_image_data(reply.get()) : nullptr;
      const int length = reply ? xcb_get_image_data_length(reply.get()) : -1;
      // The depth must match the root depth pixel_layout was computed for; otherwise the data
      // would be read with the wrong layout.
      if (!reply || reply->depth != screen_->root_depth || length < 0 ||
          !convert_to_rgba(data, static_cast<std::size_t>(length), inside->width, rows, *layout,
                           shot.rgba.get() + row_rgba * top)) {
        // Bands already requested but not read would leave replies waiting on the connection, so
        // XCB is told to drop them.
        for (std::uint32_t later = band + 1; later < requested; ++later) {
          xcb_discard_reply(connection_, cookies[later].sequence);
        }
        return std::nullopt;
      }
    }
    return shot;
  }

 private:
  std::vector<ScreenArea> randr_monitors() {
    std::vector<ScreenArea> areas;
    const auto* extension = xcb_get_extension_data(connection_, &xcb_randr_id);
    if (extension == nullptr || extension->present == 0) return areas;
    // Asks for version 1.5; a server below it, or a missing extension, yields no monitors, and
    // monitors() falls back to the root.
    auto version = own(xcb_randr_query_version_reply(
        connection_, xcb_randr_query_version(connection_, 1, 5), nullptr));
    // Monitors came with RandR 1.5.
    if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 5)) {
      return areas;
    }
    // The last argument asks only for active monitors.
    auto reply = own(xcb_randr_get_monitors_reply(connection_, xcb_randr_get_monitors(connection_, screen_->root, 1),
                                                  nullptr));
    if (!reply) return areas;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem > 0;
         xcb_randr_monitor_info_next(&it)) {
      areas.push_back(ScreenArea{it.data->x, it.data->y, it.data->width, it.data->height});
    }
    return areas;
  }

  // The layout of the root window's pixels in a Z-format image `width` pixels wide.
  std::optional<PixelLayout> pixel_layout(std::uint32_t width) const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    PixelLayout layout;
    bool found = false;
    for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it)) {
      if (it.data->depth != screen_->root_depth) continue;
      const std::uint32_t pad = it.data->scanline_pad;
      // A scanline pad that is not a whole number of bytes cannot give row_bytes, so the layout is
      // refused.
      if (pad == 0 || pad % 8 != 0) return std::nullopt;
      layout.bits_per_pixel = it.data->bits_per_pixel;
      const std::uint64_t bits = std::uint64_t{width} * layout.bits_per_pixel;
      // Rounds the row's bits up to the pad, in bytes: 1366 pixels at 24 bits with a 32-bit pad
      // give 32784 bits, padded to 32800, so 4100 bytes.
      layout.row_bytes = static_cast<std::uint32_t>((bits + pad - 1) / pad * pad / 8);
      found = true;
      break;
    }
    if (!found) return std::nullopt;
    // The image byte order applies to every image of the connection, so it comes from the setup.
    layout.msb_first = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen_); depths.rem > 0; xcb_depth_next(&depths)) {
      for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
        // Only the root visual's masks matter; a visual class without per-channel masks makes the
        // layout unusable.
        if (visuals.data->visual_id != screen_->root_visual) continue;
        if (visuals.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR &&
            visuals.data->_class != XCB_VISUAL_CLASS_DIRECT_COLOR) {
          return std::nullopt;
        }
        layout.red_mask = visuals.data->red_mask;
        layout.green_mask = visuals.data->green_mask;
        layout.blue_mask = visuals.data->blue_mask;
        return layout;
      }
    }
    return std::nullopt;
  }

  // Declared before connection_ so its initializer runs first; in the other order the 0 would
  // overwrite the screen number xcb_connect just wrote.
  int screen_number_ = 0;
  xcb_connection_t* connection_;
  xcb_screen_t* screen_ = nullptr;
};

}  // namespace

// Never fails here: a display that cannot be reached shows up only as empty results from the
// object's methods.
std::unique_ptr<ScreenCapture> open_x11_screen_capture() { return std::make_unique<X11ScreenCapture>(); }

}  // namespace vestrel
