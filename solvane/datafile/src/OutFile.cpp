/*
 * Buffers output for an AtomicFile in chunks of OUTFILE_BUFFER_SIZE. OUTFILE_Open checks the path
 * and turns open errors into text. OUTFILE_Write fills the buffer from the given bytes, or with
 * 0xFF when bytes is null, and flushes each time the buffer fills. OUTFILE_Close flushes the rest
 * and commits. The first failure's text is stored in the caller's string, and data written after
 * it is discarded.
 */
#include "datafile/OutFile.h"

#include "platform/AtomicFile.h"

#include <algorithm>
#include <new>
#include <vector>

struct OutFile {
    AtomicFile file;
    std::vector<uint8_t> buffer;
    // Refers to the caller's string, which must outlive the OutFile.
    std::string& errorText;
    bool failed = false;

    OutFile(const std::string& path, std::string& error) : file(path), errorText(error) {}

    void fail(const std::string& text)
    {
        // Only the first failure's text is kept.
        if (!failed) {
            errorText = text;
            failed = true;
        }
    }

    void flush()
    {
        if (!failed && !buffer.empty() && file.write(std::as_bytes(std::span(buffer))) != 0) {
            fail("Error writing file.");
        }
        // Cleared even after a failure, so later writes do not grow the buffer.
        buffer.clear();
    }
};

// Defined here, where OutFile is a complete type.
void OutFileDeleter::operator()(OutFile* file) const noexcept
{
    delete file;
}

OutFilePtr OUTFILE_Open(const std::string& path, std::string& errorText)
{
    if (path.empty()) {
        errorText = "Could not write file. Invalid filename.";
        return nullptr;
    }
    OutFilePtr out;
    try {
        out.reset(new OutFile(path, errorText));
        // Reserving a full chunk lets Write fill the buffer without reallocating.
        out->buffer.reserve(OUTFILE_BUFFER_SIZE);
    } catch (const std::bad_alloc&) {
        errorText = "Could not write file. Out of memory.";
        return nullptr;
    }
    if (out->file.open() != 0) {
        switch (out->file.error()) {
        case FileError::ReadOnly: errorText = "Could not write file. File has read only attribute.\n" + path; break;
        case FileError::AccessDenied: errorText = "Could not write file. Access denied.\n" + path; break;
        case FileError::OutOfMemory: errorText = "Could not write file. Out of memory."; break;
        default: errorText = "Could not write file.\n" + path; break;
        }
        return nullptr;
    }
    return out;
}

void OUTFILE_Write(OutFile& file, const void* bytes, size_t len)
{
    const auto* from = static_cast<const uint8_t*>(bytes);
    while (len > 0) {
        // n is capped by the room left: 100 bytes with 30 free go as 30, a flush, then 70.
        const size_t n = std::min(len, OUTFILE_BUFFER_SIZE - file.buffer.size());
        if (from) {
            file.buffer.insert(file.buffer.end(), from, from + n);
            from += n;
        } else {
            // A null bytes pointer writes len fill bytes of 0xFF.
            file.buffer.resize(file.buffer.size() + n, 0xFF);
        }
        len -= n;
        // Only a full buffer is flushed here; any remainder waits for OUTFILE_Close.
        if (file.buffer.size() == OUTFILE_BUFFER_SIZE) {
            file.flush();
        }
    }
}

int OUTFILE_Close(OutFilePtr file)
{
    file->flush();
    // Commit is skipped once a failure is recorded; the OutFile is deleted when file goes out of
    // scope.
    if (!file->failed && file->file.commit() != 0) {
        file->fail("Error writing file.");
    }
    return file->failed ? -1 : 0;
}
