// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "ProjectClasses.h"

#include <QByteArray>
#include <QDomDocument>
#include <QString>
#include <atomic>
#include <memory>

namespace quenda::model {

// Folders deeper than this are refused when reading and writing project files. Far beyond what a
// file system can hold (a 4096-byte path has at most 2048 levels), yet every walk over the tree is
// made without recursion, so the limit only keeps a crafted file from eating all memory in depth.
constexpr int MaxProjectTreeDepth = 250000;

// The whole project file: root "QuendaProject" with the file's own name and type, attributes in a
// fixed order, names that XML cannot carry with their exact companion. Raises platform::XmlError
// for a tree deeper than MaxProjectTreeDepth.
QByteArray WriteProjectBytes(const TProject &project, int32_t projectType, const QString &fileName);

// Reads a project file with a stream reader, without recursion. Returns null when stop was raised
// before the end; raises platform::XmlError (German, naming file, line and reason) for anything
// unreadable.
std::unique_ptr<TProject> ReadProjectFile(const QString &fileName, int32_t *projectType,
                                          const std::atomic_bool *stop = nullptr);

// Builds the project a document describes; raises platform::XmlError for anything unreadable.
std::unique_ptr<TProject> ReadProjectDocument(const QDomDocument &document, int32_t *projectType);

// Moves the burn counter in a project file on by advance and returns its new value. Only the
// characters of the counter's value change: comments, layout, line ends, a byte order mark and
// elements or attributes Quenda does not know stay as they are. The file is replaced atomically
// with its permissions kept. Raises platform::XmlError, with the file untouched, when the file
// does not read as a project, is not UTF-8, or its counter is not found exactly once.
int32_t AdvanceProjectFileCounter(const QString &fileName, int32_t advance);

// True when a name as the file system delivers it comes back as the same bytes from the QString
// it decodes to: only then can the name read back from a project file find its file again. Bytes
// that are not UTF-8 decode to U+FFFD and are lost.
bool NameSurvivesDecoding(const QByteArray &rawName);

} // namespace quenda::model
