// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfImage.h"

#include "UdfBridge.h"
#include "UdfStream.h"

namespace quenda::rec {

// With options.iso the bridge builder gets no append point, so it writes a fresh image; otherwise
// the UDF-only builder runs with a default SessionLayout.
std::unique_ptr<ImageStream> CreateUdfImage(const TrackNode &root, const TrackOptions &options, std::string *error)
{
    std::string message;
    std::unique_ptr<ImageStream> image = options.iso ? udf::CreateBridgeImage(root, options, nullptr, &message)
                                                     : udf::CreateUdfOnlyImage(root, options.volumeName, {}, &message);
    if (!image && error)
        *error = message.empty() ? "Das UDF-Abbild konnte nicht erstellt werden." : message;
    return image;
}

std::unique_ptr<UdfSessionImage> CreateUdfSession(const TrackNode &root, const TrackOptions &options,
                                                  const UdfAppendPoint &point, std::string *error)
{
    std::string message;
    // Only the UDF-only path takes this layout; the bridge builder is handed the whole append
    // point instead.
    udf::SessionLayout layout;
    layout.start = point.start;
    layout.number = point.number;
    layout.previousVds = point.previousVds;
    layout.sequential = point.writeOnce;
    std::unique_ptr<UdfSessionImage> image = options.iso
                                                 ? udf::CreateBridgeImage(root, options, &point, &message)
                                                 : udf::CreateUdfOnlyImage(root, options.volumeName, layout, &message);
    if (!image && error)
        *error = message.empty() ? "Die neue UDF-Session konnte nicht erstellt werden." : message;
    return image;
}

} // namespace quenda::rec
