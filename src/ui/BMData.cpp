#include "ui/BMData.h"

#include <map>
#include <memory>
#include <mutex>

#include "app/log/ILog.h"
#include "platform/ResourceTable.h"
#include "ui/PngImage.h"

namespace {

constexpr const char* kPictureType = "bmp";
// The same pictures rendered at twice the size, for scale-2 frames.
constexpr const char* kTwiceType = "bmp2x";

// The picture's rendering at twice its size, when the table has a readable
// one of exactly that size; a build without them composes scale-2 frames
// from the stretched picture instead.
std::shared_ptr<const PixelBuffer> LoadTwice(int resourceId, const PixelBuffer& picture) {
    const platform::ResourceEntry* entry = platform::FindResourceEntry(kTwiceType, resourceId);
    if (entry == nullptr) {
        return nullptr;
    }
    auto twice = std::make_shared<PixelBuffer>();
    if (!DecodePng(entry->data, entry->size, *twice) || twice->width != 2 * picture.width ||
        twice->height != 2 * picture.height) {
        LogPrintf("BMData: picture %d at twice the size is unusable", resourceId);
        return nullptr;
    }
    twice->scale = 2;
    return twice;
}

bool LoadPicture(int resourceId, PixelBuffer& out) {
    const platform::ResourceEntry* entry = platform::FindResourceEntry(kPictureType, resourceId);
    if (entry == nullptr) {
        LogPrintf("BMData: no picture %d in the resource table", resourceId);
        out = PixelBuffer();
        return false;
    }
    if (!DecodePng(entry->data, entry->size, out)) {
        LogPrintf("BMData: picture %d is not a readable PNG", resourceId);
        return false;
    }
    out.twice = LoadTwice(resourceId, out);
    return true;
}

}  // namespace

bool BMData::Load(int resourceId) {
    pixels_ = PixelBuffer();
    return LoadPicture(resourceId, pixels_);
}

const PixelBuffer* LoadControlBitmap(int resourceId) {
    // Leaked on purpose: painting threads may still draw controls while the
    // process exits, so the pictures must outlive every static destructor.
    static auto* mutex = new std::mutex;
    static auto* cache = new std::map<int, std::unique_ptr<PixelBuffer>>;
    std::lock_guard<std::mutex> lock(*mutex);
    auto found = cache->find(resourceId);
    if (found != cache->end()) {
        return found->second.get();
    }
    auto picture = std::make_unique<PixelBuffer>();
    if (!LoadPicture(resourceId, *picture)) {
        picture.reset();  // remembered as missing: logged once, not on every restyle
    }
    return cache->emplace(resourceId, std::move(picture)).first->second.get();
}
