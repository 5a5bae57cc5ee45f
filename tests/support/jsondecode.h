#pragma once

#include "platform/json.h"
#include "platform/result.h"

#include <QJsonObject>

namespace tarvel::test {

// Decodes a `T` from `object` the way the app reads stored JSON, with a decoding error as the failure.
template <typename T> Result<T> decodeJson(const QJsonObject &object) {
    return json::catchDecodeError<T>([&] { return T::fromJson(json::ObjectReader(object)); });
}

} // namespace tarvel::test
