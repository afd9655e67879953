#include "instances/zip_writer.h"

#include <minizip/zip.h>
#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "core/byte_stream.h"
#include "core/errors.h"
#include "core/hasher.h"
#include "core/path_policy.h"
#include "core/path_text.h"
#include "core/pinned_directory.h"
#include "core/staged_file.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace korva::instances {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t BLOCK = 1024 * 1024;
constexpr int LEVEL = 1;
// How much of a block is deflated to judge whether the whole of it is worth deflating.
constexpr std::size_t SAMPLE = 64 * 1024;
// The most a stored deflate block holds.
constexpr std::size_t STORED_MAX = 65535;
// An entry whose deflated size might reach 4 GiB gets ZIP64 sizes in its local header.
constexpr std::int64_t ZIP64_FROM = 0xF0000000LL;
// Bit 11: names are UTF-8.
constexpr uLong UTF8_NAMES = 0x800;
// A fixed-Huffman block with the final bit set and nothing but its end code: what closes the
// stream of byte-aligned blocks each worker made.
constexpr unsigned char FINAL_BLOCK[] = {0x03, 0x00};

[[noreturn]] void cannot_write(const std::string& context) {
    throw ValueError("Cannot write archive" + (context.empty() ? std::string() : ": " + context));
}

// The local time as MS-DOS stores it, clamped to the years it can hold (1980-2107).
uLong dos_time(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
#ifdef _WIN32
    const bool known = localtime_s(&local, &time) == 0;
#else
    const bool known = localtime_r(&time, &local) != nullptr;
#endif
    if (!known || local.tm_year < 80) return (1u << 21) | (1u << 16);  // 1980-01-01 00:00
    if (local.tm_year > 207) return (127u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
    return (static_cast<uLong>(local.tm_year - 80) << 25) | (static_cast<uLong>(local.tm_mon + 1) << 21) |
           (static_cast<uLong>(local.tm_mday) << 16) | (static_cast<uLong>(local.tm_hour) << 11) |
           (static_cast<uLong>(local.tm_min) << 5) | static_cast<uLong>(local.tm_sec / 2);
}

// minizip's file functions over a handle the caller owns, writing at a position of our own.
struct Output {
    core::NativeFile file;
    std::uint64_t position = 0;
    bool failed = false;
};

voidpf ZCALLBACK open_output(voidpf opaque, const void*, int) {
    return opaque;
}

uLong ZCALLBACK read_output(voidpf, voidpf, void*, uLong) {
    return 0;  // the writer never reads back
}

uLong ZCALLBACK write_output(voidpf, voidpf stream, const void* buffer, uLong size) {
    auto* out = static_cast<Output*>(stream);
    const char* bytes = static_cast<const char*>(buffer);
    uLong done = 0;
    while (done < size) {
#ifdef _WIN32
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(out->position);
        at.OffsetHigh = static_cast<DWORD>(out->position >> 32);
        DWORD written = 0;
        const DWORD want = static_cast<DWORD>(std::min<uLong>(size - done, 1u << 30));
        if (!WriteFile(out->file, bytes + done, want, &written, &at) || written == 0) {
            out->failed = true;
            return done;
        }
#else
        const ssize_t written = ::pwrite(out->file, bytes + done, size - done, static_cast<off_t>(out->position));
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            out->failed = true;
            return done;
        }
#endif
        done += static_cast<uLong>(written);
        out->position += static_cast<std::uint64_t>(written);
    }
    return done;
}

ZPOS64_T ZCALLBACK tell_output(voidpf, voidpf stream) {
    return static_cast<Output*>(stream)->position;
}

long ZCALLBACK seek_output(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* out = static_cast<Output*>(stream);
    if (origin == ZLIB_FILEFUNC_SEEK_SET)
        out->position = offset;
    else if (origin == ZLIB_FILEFUNC_SEEK_CUR)
        out->position += offset;
    else
        return -1;  // minizip seeks from the end only when it appends to an archive
    return 0;
}

int ZCALLBACK close_output(voidpf, voidpf) {
    return 0;  // the caller owns the handle
}

int ZCALLBACK error_output(voidpf, voidpf stream) {
    return static_cast<Output*>(stream)->failed ? 1 : 0;
}

void put_le(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// minizip adds the ZIP64 end records only when the central directory lies beyond 4 GiB; with
// more than 65535 entries below that, its end record alone cannot count them and readers stop
// short. Then the end record it wrote (the last 22 bytes: no comment) is replaced by the ZIP64
// end record, its locator and an end record that points to them.
void add_zip64_end(Output& out, std::uint64_t entries, std::uint64_t directory_start) {
    constexpr std::uint64_t END_RECORD = 22;
    constexpr std::uint64_t CLASSIC_LIMIT = 0xFFFFFFFF;
    const std::uint64_t end_at = out.position - END_RECORD;
    if (entries <= 0xFFFF || end_at >= CLASSIC_LIMIT) return;  // counted, or minizip wrote them itself
    const std::uint64_t directory_size = end_at - directory_start;
    std::string tail;
    put_le(tail, 0x06064b50, 4);  // ZIP64 end of central directory record
    put_le(tail, 44, 8);          // its size after this field
    put_le(tail, 45, 2);          // made by: format 4.5
    put_le(tail, 45, 2);          // needed to extract
    put_le(tail, 0, 4);
    put_le(tail, 0, 4);
    put_le(tail, entries, 8);
    put_le(tail, entries, 8);
    put_le(tail, directory_size, 8);
    put_le(tail, directory_start, 8);
    put_le(tail, 0x07064b50, 4);  // its locator
    put_le(tail, 0, 4);
    put_le(tail, end_at, 8);
    put_le(tail, 1, 4);
    put_le(tail, 0x06054b50, 4);  // the end record
    put_le(tail, 0, 2);
    put_le(tail, 0, 2);
    put_le(tail, 0xFFFF, 2);
    put_le(tail, 0xFFFF, 2);
    put_le(tail, directory_size, 4);
    put_le(tail, directory_start, 4);
    put_le(tail, 0, 2);
    out.position = end_at;
    write_output(nullptr, &out, tail.data(), static_cast<uLong>(tail.size()));
}

// One piece of the archive on its way through the pipeline: a block of a file (raw on the way
// to a worker, deflated on the way back) or the end of an entry.
struct Piece {
    std::size_t entry = 0;
    bool end = false;
    std::vector<unsigned char> data;
    uLong crc = 0;
    std::size_t raw_size = 0;
};

struct EntryHeader {
    std::string name;
    uLong dos_time = 0;
    std::uint32_t mode = 0;
    bool zip64 = false;
};

// Deflates one block into a raw stream that stops on a byte boundary without a final block. A
// block whose sample saves almost nothing (mod JARs, packs, anything compressed already) goes into
// stored blocks instead, at copying speed: deflating it would cost the most time for no gain.
class BlockDeflater {
public:
    BlockDeflater() {
        if (deflateInit2(&stream_, LEVEL, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
    }
    ~BlockDeflater() { deflateEnd(&stream_); }
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    void deflate_piece(Piece& piece) {
        std::vector<unsigned char> out = incompressible(piece.data) ? stored(piece.data) : deflated(piece.data);
        piece.crc = crc32(0, piece.data.data(), static_cast<uInt>(piece.data.size()));
        piece.raw_size = piece.data.size();
        piece.data = std::move(out);
    }

private:
    // Deflates `input` (at most a block) with a sync flush at its end.
    std::vector<unsigned char> deflated(std::span<const unsigned char> input, int flush = Z_SYNC_FLUSH) {
        std::vector<unsigned char> out(deflateBound(&stream_, static_cast<uLong>(input.size())) + 64);
        deflateReset(&stream_);
        stream_.next_in = const_cast<unsigned char*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        std::size_t used = 0;
        for (;;) {
            stream_.next_out = out.data() + used;
            stream_.avail_out = static_cast<uInt>(out.size() - used);
            const int result = deflate(&stream_, flush);
            if (result != Z_OK && result != Z_BUF_ERROR && result != Z_STREAM_END)
                throw ValueError("Cannot write archive: deflate failed");
            used = out.size() - stream_.avail_out;
            if (stream_.avail_in == 0 && stream_.avail_out != 0) break;
            out.resize(out.size() * 2);
        }
        out.resize(used);
        return out;
    }

    // True when deflating the block's first bytes saves less than a few percent.
    bool incompressible(const std::vector<unsigned char>& block) {
        if (block.size() < 2 * SAMPLE) return false;
        return deflated(std::span(block).first(SAMPLE), Z_FINISH).size() * 100 >= SAMPLE * 97;
    }

    // `input` as non-final stored blocks; each starts on a byte boundary, as every piece does.
    static std::vector<unsigned char> stored(const std::vector<unsigned char>& input) {
        std::vector<unsigned char> out;
        out.reserve(input.size() + 5 * (input.size() / STORED_MAX + 1));
        for (std::size_t at = 0; at < input.size(); at += STORED_MAX) {
            const auto length = static_cast<std::uint16_t>(std::min(STORED_MAX, input.size() - at));
            const auto inverse = static_cast<std::uint16_t>(~length);
            const unsigned char header[] = {0x00,  // not final, stored, the rest of the byte unused
                                            static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                            static_cast<unsigned char>(inverse),
                                            static_cast<unsigned char>(inverse >> 8)};
            out.insert(out.end(), std::begin(header), std::end(header));
            out.insert(out.end(), input.begin() + static_cast<std::ptrdiff_t>(at),
                       input.begin() + static_cast<std::ptrdiff_t>(at + length));
        }
        return out;
    }

    z_stream stream_{};
};

}  // namespace

struct ZipWriter::Pipeline {
    Pipeline(core::NativeFile file, std::string context_text) : output{file}, context(std::move(context_text)) {
        zlib_filefunc64_def functions{open_output, read_output,  write_output, tell_output,
                                      seek_output, close_output, error_output, &output};
        archive = zipOpen2_64("archive", APPEND_STATUS_CREATE, nullptr, &functions);
        if (archive == nullptr) cannot_write(context);
        const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
        const unsigned workers = std::min(cores, 8u);
        max_in_flight = std::min<std::size_t>(2 * workers + 2, 16);
        try {
            writer = std::thread([this] { guarded([this] { write_loop(); }); });
            for (unsigned i = 0; i < workers; ++i)
                deflaters.emplace_back([this] { guarded([this] { deflate_loop(); }); });
        } catch (...) {
            stop();
            zipClose(archive, nullptr);
            throw;
        }
    }

    ~Pipeline() {
        stop();
        if (archive != nullptr) zipClose(archive, nullptr);
    }

    // Ends every thread, keeping the first failure.
    void stop() {
        {
            std::lock_guard lock(mutex);
            closing = true;
        }
        changed.notify_all();
        if (writer.joinable()) writer.join();
        for (std::thread& thread : deflaters)
            if (thread.joinable()) thread.join();
    }

    template <typename Work>
    void guarded(Work work) {
        try {
            work();
        } catch (...) {
            std::lock_guard lock(mutex);
            if (!failure) failure = std::current_exception();
            closing = true;
            changed.notify_all();
        }
    }

    void rethrow_failure() {
        std::lock_guard lock(mutex);
        if (failure) std::rethrow_exception(failure);
    }

    // Hands a piece on in archive order, waiting while too many are in flight.
    void submit(Piece piece) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return failure || in_flight < max_in_flight; });
        if (failure) std::rethrow_exception(failure);
        ++in_flight;
        const std::uint64_t sequence = next_sequence++;
        if (piece.end)
            done.emplace(sequence, std::move(piece));
        else
            waiting.emplace_back(sequence, std::move(piece));
        changed.notify_all();
    }

    // Registers the next entry and answers its index.
    std::size_t begin_entry(std::string_view name, std::int64_t modified, std::uint32_t mode, std::int64_t size) {
        std::lock_guard lock(mutex);
        entries.push_back({std::string(name), dos_time(modified), mode, size >= ZIP64_FROM});
        return entries.size() - 1;
    }

    void deflate_loop() {
        BlockDeflater deflater;
        for (;;) {
            std::pair<std::uint64_t, Piece> job;
            {
                std::unique_lock lock(mutex);
                changed.wait(lock, [&] { return failure || closing || !waiting.empty(); });
                if (failure || waiting.empty()) return;
                job = std::move(waiting.front());
                waiting.pop_front();
            }
            deflater.deflate_piece(job.second);
            {
                std::lock_guard lock(mutex);
                done.emplace(job.first, std::move(job.second));
            }
            changed.notify_all();
        }
    }

    void write_loop() {
        std::uint64_t expected = 0;
        std::size_t open_entry = SIZE_MAX;
        uLong crc = 0;
        std::uint64_t size = 0;
        for (;;) {
            Piece piece;
            EntryHeader header;
            {
                std::unique_lock lock(mutex);
                changed.wait(
                    lock, [&] { return failure || done.contains(expected) || (closing && expected == next_sequence); });
                if (failure || !done.contains(expected)) return;
                auto node = done.extract(expected);
                piece = std::move(node.mapped());
                header = entries[piece.entry];
            }
            if (piece.entry != open_entry) {
                open(header);
                open_entry = piece.entry;
                crc = 0;
                size = 0;
            }
            if (piece.end) {
                write(FINAL_BLOCK, sizeof FINAL_BLOCK);
                if (zipCloseFileInZipRaw64(archive, size, crc) != ZIP_OK) cannot_write(context);
                open_entry = SIZE_MAX;
            } else {
                write(piece.data.data(), piece.data.size());
                crc = crc32_combine(crc, piece.crc, static_cast<z_off_t>(piece.raw_size));
                size += piece.raw_size;
            }
            ++expected;
            {
                std::lock_guard lock(mutex);
                --in_flight;
            }
            changed.notify_all();
        }
    }

    void open(const EntryHeader& header) {
        zip_fileinfo info{};
        info.dosDate = header.dos_time;
#ifdef _WIN32
        const uLong made_by = 20;  // MS-DOS attributes, format 2.0
        info.external_fa = FILE_ATTRIBUTE_ARCHIVE;
#else
        const uLong made_by = (3u << 8) | 20;  // Unix permissions in the high half
        info.external_fa = (static_cast<uLong>(S_IFREG | (header.mode & 07777))) << 16;
#endif
        const int result = zipOpenNewFileInZip4_64(archive, header.name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                                   Z_DEFLATED, LEVEL, 1, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                                   made_by, UTF8_NAMES, header.zip64 ? 1 : 0);
        if (result != ZIP_OK) cannot_write(context);
    }

    void write(const void* bytes, std::size_t size) {
        if (zipWriteInFileInZip(archive, bytes, static_cast<unsigned>(size)) != ZIP_OK || output.failed)
            cannot_write(context);
    }

    Output output;
    std::string context;
    zipFile archive = nullptr;
    std::size_t max_in_flight = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<EntryHeader> entries;
    std::deque<std::pair<std::uint64_t, Piece>> waiting;  // blocks for the workers
    std::map<std::uint64_t, Piece> done;                  // pieces ready to be written, by sequence
    std::uint64_t next_sequence = 0;
    std::size_t in_flight = 0;
    bool closing = false;
    std::exception_ptr failure;

    std::thread writer;
    std::vector<std::thread> deflaters;
};

ArchiveFile open_archive_file(const fs::path& root, std::string_view relative) {
    const fs::path path = core::checked_path(root, relative);
    const core::PinnedDirectory parent(path.parent_path());
    return archive_file(core::open_regular_file(parent, core::utf8_of(path.filename())), core::utf8_of(path));
}

ArchiveFile archive_file(core::FileHandle handle, const std::string& context) {
    ArchiveFile file{std::move(handle)};
#ifdef _WIN32
    LARGE_INTEGER size{};
    FILETIME written{};
    if (!GetFileSizeEx(file.handle.get(), &size) || !GetFileTime(file.handle.get(), nullptr, nullptr, &written))
        throw FileSystemError(static_cast<int>(GetLastError()), "Cannot inspect " + context);
    file.size = size.QuadPart;
    const std::uint64_t ticks = (static_cast<std::uint64_t>(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    file.modified = static_cast<std::int64_t>(ticks / 10000000ULL) - 11644473600LL;
#else
    struct stat info {};
    if (::fstat(file.handle.get(), &info) != 0) throw FileSystemError::from_errno(errno, "Cannot inspect " + context);
    file.size = info.st_size;
    file.modified = info.st_mtime;
    file.mode = info.st_mode & 07777;
#endif
    return file;
}

ZipWriter::ZipWriter(core::NativeFile file, std::string context)
    : pipeline_(std::make_unique<Pipeline>(file, std::move(context))) {}

ZipWriter::~ZipWriter() = default;

void ZipWriter::add_bytes(std::string_view name, std::string_view bytes) {
    const std::size_t entry = pipeline_->begin_entry(name, static_cast<std::int64_t>(std::time(nullptr)), 0644,
                                                     static_cast<std::int64_t>(bytes.size()));
    for (std::size_t at = 0; at < bytes.size(); at += BLOCK) {
        const std::string_view block = bytes.substr(at, BLOCK);
        pipeline_->submit({entry, false, {block.begin(), block.end()}});
    }
    pipeline_->submit({entry, true, {}});
}

void ZipWriter::add_file(std::string_view name, const ArchiveFile& file, core::Hasher* digest) {
    const std::size_t entry = pipeline_->begin_entry(name, file.modified, file.mode, file.size);
    core::FileSource source(file.handle.get(), std::string(name));
    std::int64_t left = file.size;
    while (left > 0) {
        std::vector<unsigned char> block(static_cast<std::size_t>(std::min<std::int64_t>(left, BLOCK)));
        std::size_t filled = 0;
        while (filled < block.size()) {
            const std::size_t got =
                source.read_some(reinterpret_cast<char*>(block.data()) + filled, block.size() - filled);
            if (got == 0) break;  // the file shrank since it was opened: it is captured as it is now
            filled += got;
        }
        block.resize(filled);
        left = filled == 0 ? 0 : left - static_cast<std::int64_t>(filled);
        if (filled == 0) continue;
        if (digest) digest->update({reinterpret_cast<const char*>(block.data()), block.size()});
        pipeline_->submit({entry, false, std::move(block)});
    }
    pipeline_->submit({entry, true, {}});
}

void ZipWriter::finish() {
    pipeline_->stop();
    pipeline_->rethrow_failure();
    const std::uint64_t directory_start = pipeline_->output.position;
    const int result = zipClose(pipeline_->archive, nullptr);
    pipeline_->archive = nullptr;
    if (result != ZIP_OK || pipeline_->output.failed) cannot_write(pipeline_->context);
    add_zip64_end(pipeline_->output, pipeline_->entries.size(), directory_start);
    if (pipeline_->output.failed) cannot_write(pipeline_->context);
}

}  // namespace korva::instances
