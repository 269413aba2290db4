// SPDX-License-Identifier: MIT
// The node pictures of the library's trees, drawn here rather than kept as files: a tree names
// one by its key ("globe.png") as a node's icon or thumbnail, and the library tool hands the
// PNG bytes of that picture to the access objects.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QImage>

namespace qm::library {

// The picture `key` names; nothing for a key no picture has.
std::optional<QImage> drawPicture(const std::string& key);

// The same as PNG bytes; empty for an unknown key.
QByteArray pictureBytes(const std::string& key);

// Every key there is a picture for.
std::vector<std::string> pictureKeys();

} // namespace qm::library
