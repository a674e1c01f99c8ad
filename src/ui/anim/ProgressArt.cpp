/*
 * Builds the progress pages' picture set by loading six skin bitmaps by resource id, one after
 * another. Each load stands alone, so a failed one leaves only that picture empty and the rest
 * still load.
 */
#include "ui/anim/ProgressArt.h"

#include "app/log/ILog.h"
#include "ui/BMData.h"

namespace {

PixelBuffer LoadPicture(int id) {
    BMData data;
    if (!data.Load(id)) {
        LogPrintf("ProgressArt : bitmap %d missing\n", id);
        return {};
    }
    return data.Pixels();
}

}  // namespace

ProgressArt ProgressArt::Load() {
    ProgressArt art;
    art.downloadIcon = LoadPicture(kBitmapDownloadIcon);
    art.installIcon = LoadPicture(kBitmapInstallIcon);
    art.mascot = LoadPicture(kBitmapMascot);
    art.fullRing = LoadPicture(kBitmapFullRing);
    art.retryPicture = LoadPicture(kBitmapRetryPicture);
    art.finishBackground = LoadPicture(kBitmapFinishBackground);
    return art;
}
