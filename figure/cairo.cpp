/*
 * Draws a figure's display list with cairo and returns the encoded picture in a string. Both
 * formats share one drawing routine and one stream callback that appends to that string; they
 * differ in the surface and in when the bytes appear. PNG is encoded after drawing, while SVG is
 * complete only once its surface has been finished.
 */
#include "figure/cairo.h"

#include <cairo-svg.h>
#include <cairo.h>

#include <cmath>
#include <numbers>

namespace figure {

namespace {

cairo_status_t Collect(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void Draw(cairo_t* cr, const Figure& f) {
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  for (const Line& l : f.lines) {
    // A single point gives no segment, and an empty list has no first point to move to.
    if (l.points.size() < 2) continue;
    cairo_set_source_rgb(cr, l.colour.r, l.colour.g, l.colour.b);
    cairo_set_line_width(cr, l.width);
    const double dash[] = {6, 4};
    // A dash count of 0 means solid. It is set for each line because cairo keeps the dash pattern
    // between strokes.
    cairo_set_dash(cr, dash, l.dash == Dash::Dashed ? 2 : 0, 0);
    cairo_move_to(cr, l.points[0].first, l.points[0].second);
    for (size_t i = 1; i < l.points.size(); ++i) cairo_line_to(cr, l.points[i].first, l.points[i].second);
    cairo_stroke(cr);
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  for (const Marker& m : f.markers) {
    cairo_set_source_rgb(cr, m.colour.r, m.colour.g, m.colour.b);
    const double h = m.size / 2;
    if (m.shape == Shape::Circle) cairo_arc(cr, m.at.first, m.at.second, h, 0, 2 * std::numbers::pi);
    else cairo_rectangle(cr, m.at.first - h, m.at.second - h, m.size, m.size);
    cairo_fill(cr);
  }
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  for (const Text& t : f.texts) {
    cairo_set_source_rgb(cr, t.colour.r, t.colour.g, t.colour.b);
    cairo_set_font_size(cr, t.size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, t.text.c_str(), &e);
    // A centred text 40 wide starts 20 before its anchor, a right-aligned one 40 before it.
    const double shift = t.align == Align::Left ? 0 : t.align == Align::Centre ? e.x_advance / 2 : e.x_advance;
    cairo_save(cr);
    // Moving the origin to the anchor before turning makes the shift run along the text's own
    // baseline, so alignment also works for upright text. With y downwards, a negative angle turns
    // to the left.
    cairo_translate(cr, t.x, t.y);
    if (t.upright) cairo_rotate(cr, -std::numbers::pi / 2);
    cairo_move_to(cr, -shift, 0);
    cairo_show_text(cr, t.text.c_str());
    cairo_restore(cr);
  }
}

// Destroys the context but leaves the surface to the caller. The context's status must be read
// first, and the surface's only after finishing, since that step can still write to the stream and
// fail.
bool Finish(cairo_surface_t* s, cairo_t* cr, std::string& why) {
  cairo_status_t st = cairo_status(cr);
  cairo_destroy(cr);
  if (st == CAIRO_STATUS_SUCCESS) {
    cairo_surface_finish(s);
    st = cairo_surface_status(s);
  }
  if (st != CAIRO_STATUS_SUCCESS) why = cairo_status_to_string(st);
  return st == CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool CairoRenderer::Png(const Figure& f, std::string& bytes, std::string& why) {
  bytes.clear();
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(std::lround(f.width)),
                                                  static_cast<int>(std::lround(f.height)));
  cairo_t* cr = cairo_create(s);
  Draw(cr, f);
  cairo_status_t st = cairo_status(cr);
  if (st == CAIRO_STATUS_SUCCESS) st = cairo_surface_write_to_png_stream(s, Collect, &bytes);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  if (st != CAIRO_STATUS_SUCCESS) why = cairo_status_to_string(st);
  return st == CAIRO_STATUS_SUCCESS;
}

bool CairoRenderer::Svg(const Figure& f, std::string& bytes, std::string& why) {
  bytes.clear();
  cairo_surface_t* s = cairo_svg_surface_create_for_stream(Collect, &bytes, f.width, f.height);
  cairo_t* cr = cairo_create(s);
  Draw(cr, f);
  const bool ok = Finish(s, cr, why);
  cairo_surface_destroy(s);
  return ok;
}

}  // namespace figure

// The entry of the plugin flashkin-figure.so (figure/plugin.h).
extern "C" figure::Renderer* flashkin_figure_renderer() {
  // The static object belongs to this library, so callers must not delete the pointer.
  static figure::CairoRenderer renderer;
  return &renderer;
}
