// Skin images by resource number: the program's PNG pictures, embedded with the Qt resource system
// under :/corvane/skins/<number>.png by the resources library, looked up here by number.
#pragma once

#include "platform/ui/gdi_objects.h"
#include "platform/ui/ui_types.h"

#include <QImage>
#include <cstdint>

// The picture of the PNG resource with the number, decoded completely (it does not depend on the
// resource afterwards); a null image when there is no such resource or it is empty or unreadable.
QImage LoadPngResource(UINT id);

// How many pictures LoadPngResource has decoded since the program started, on every thread: a
// window that keeps its pictures decodes none when it paints again.
std::uint64_t PngResourceDecodeCount();

// The picture laid over an opaque colour, so that its transparent pixels take that colour: the
// form in which skinned controls draw their images, keyed on the same colour.
QImage FlattenImage(const QImage& image, COLORREF background);

// Loads the PNG resource and flattens it over the colour into the bitmap; FALSE (bitmap untouched)
// when the resource is missing.
BOOL LoadPngBitmap(UINT id, COLORREF background, CBitmap* bitmap);
