// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once

#include "BurnLib.h"
#include "ImageStream.h"
#include "UdfImage.h"

#include <string>
#include <unistd.h>

namespace quenda::rec {

// An open file descriptor, closed with its owner.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { Close(); }
    int Get() const { return m_fd; }
    void Reset(int fd)
    {
        Close();
        m_fd = fd;
    }
    int Release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    int Close()
    {
        int ret = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return ret;
    }

private:
    int m_fd;
};

// Writes a stream into a file atomically: into a temporary file beside the target, renamed
// over it only when every byte is written and synced. An abort or failure removes the
// temporary file and leaves the target as it was. A target where no file can be made is
// refused before the stream is read (ImageTargetProblem). The caller checks beforehand that the data
// fits (a virtual disc's room, the free space for an image). A null target only pulls the data
// (simulation). A rate (bytes per second) holds the writes to a drive's speed.
burnlib::Outcome WriteStreamToFile(ImageStream &stream, const std::string *target, burnlib::Feedback &feedback,
                                   uint64_t bytesPerSecond = 0);

// Writes an appended UDF session into a virtual disc's file behind its old end, then its head
// sectors. An abort or failure before the head sectors cuts the file back to its old size.
burnlib::Outcome WriteSessionIntoFile(UdfSessionImage &image, const std::string &path, burnlib::Feedback &feedback,
                                      uint64_t bytesPerSecond = 0);

// Free bytes of the file system that holds path's folder; -1 when unknown or when no file can
// be made there at all (ImageTargetProblem names why).
int64_t FreeBytesFor(const std::string &path);

// Why no image file can be written to target, in German (a missing folder, a file system of
// the kernel or one mounted read-only, no permission, a folder or device of that name); empty
// when nothing speaks against it.
std::string ImageTargetProblem(const std::string &target);

// An image file to burn (ISO, or the data track of a simple NRG file) as a stream. Every field
// of its header is checked against the file: a damaged image is an error, never a short image.
std::unique_ptr<ImageStream> OpenImageFile(const std::string &path, std::string *error);

} // namespace quenda::rec
