#pragma once

#include <QHashFunctions>
#include <QtGlobal>

namespace tarvel {

// What the system knows a file by, whatever its path's text: its device and inode. Two paths name one
// file exactly when they lead to the same identity ("a.png", "./a.png", "x/../a.png", or another case of
// the name on a folder that ignores case).
struct FileIdentity {
    quint64 device = 0;
    quint64 inode = 0;

    bool operator==(const FileIdentity &) const = default;
};

inline size_t qHash(const FileIdentity &identity, size_t seed = 0) {
    return qHashMulti(seed, identity.device, identity.inode);
}

} // namespace tarvel
