// The download page's picture: the product icon whose ring fills clockwise
// from six o'clock with the download percent. Each quarter is approximated by
// one growing rectangle taken from the full-ring picture (first half) or
// put back from the empty-ring picture (second half), between the quarter's
// axis and the point of the circle at the current angle. Angles use
// single-precision trigonometry so the steps land on the same pixels on every
// machine.
#pragma once

#include "ui/PixelBuffer.h"
#include "ui/anim/ProgressArt.h"
#include "ui/anim/ProgressGeometry.h"

// Composes the ring for percent into frame (made 622 × 405 when it is not).
// Percent 100 or more, or negative, shows the full ring.
void ComposeDownloadRing(PixelBuffer& frame, int percent, const ProgressArt& art, const ProgressGeometry& geometry);
