#pragma once
// The seal of a model JSON document: an HMAC-SHA256 over the compact JSON text of its data
// sources, keyed with a secret of the model. The key is made on first use in the model's
// unversioned folder (readable by the owner only) and never leaves the machine, so only this
// model's own documents carry a seal that matches; what a document from elsewhere holds (its
// mapping scripts) is not trusted as the model's own.

#include "YMR_Core/Dom.h"

#include <string>

namespace kvo::api {

class ModelJsonSeal
{
public:
    // The seal of dataSources under the key kept in unversionedFolder (ending with "/"). When
    // there is no key yet, create makes one; without a key (or when it cannot be made or read)
    // the seal is empty.
    static std::wstring Make(const std::wstring& unversionedFolder, const Dom& dataSources, bool create);
    // True when seal is a text that matches the seal of dataSources under the folder's key; never
    // makes a key.
    static bool Matches(const std::wstring& unversionedFolder, const Dom& dataSources, const Dom& seal);

private:
    ModelJsonSeal() = delete;
};

} // namespace kvo::api
