// SPDX-License-Identifier: GPL-2.0-or-later
#include "UdfImage.h"

#include "UdfBridge.h"
#include "UdfStream.h"

namespace quenda::rec {

std::unique_ptr<ImageStream> CreateUdfImage(const TrackNode &root, const TrackOptions &options, std::string *error)
{
    std::string message;
    std::unique_ptr<ImageStream> image = options.iso ? udf::createBridgeImage(root, options, &message)
                                                     : udf::createUdfOnlyImage(root, options.volumeName, &message);
    if (!image && error)
        *error = message.empty() ? "Das UDF-Abbild konnte nicht erstellt werden." : message;
    return image;
}

} // namespace quenda::rec
