#pragma once

#include <QImage>
#include <QSize>
#include <QVideoFrame>

#include <optional>

namespace tarvel::mediamodule {

// The frame as an RGB image of `size`, made from its YUV planes or opaque packed RGB and scaled in one pass
// by libswscale: Qt Multimedia's own conversion first makes an image of the frame's whole size (on a
// desktop whose OpenGL is drawn by the processor, a render and a read-back through it), and the view then
// scaled that again for every frame on the main thread; a 30 fps 1080p video showed 4 to 13 frames a second
// for 100 to 183 % of a core. That conversion also keeps an OpenGL context on the conversion thread, whose
// record and graphics driver state outlive the thread unfreed. None for a frame turned or mirrored, or in a
// pixel format not read here. On the conversion thread.
std::optional<QImage> scaledImageOfFrame(const QVideoFrame &frame, QSize size);

} // namespace tarvel::mediamodule
