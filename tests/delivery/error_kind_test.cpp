/*
 * Checks that classify_error picks integrity, storage, network, permission or internal from an
 * error's type and errno, not from the words of its message. Each case stores an exception, and
 * the loop rethrows it so the classifier sees only a std::exception reference. FileSystemError
 * goes to storage, network, permission or internal by its errno alone. Messages that merely
 * mention a hash, a disk or missing space, thrown as ValueError or plain runtime_error, come out
 * internal.
 */
#include "delivery/error_kind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <stdexcept>

#include "core/errors.h"
#include "core/limits.h"

namespace korva::delivery {
namespace {

// Captures whatever the action throws. If it throws nothing, a logic_error is returned, so the
// case still has an exception to classify instead of a null pointer.
std::exception_ptr raised_by(const std::function<void()>& action) {
    try {
        action();
    } catch (...) {
        return std::current_exception();
    }
    return std::make_exception_ptr(std::logic_error("nothing was thrown"));
}

// ensure_space is called for its thrown error: the case expects whatever it raises here to be
// classed as storage.
TEST(ClassifyError, TheKindComesFromTheErrorNotFromTheWordsOfItsMessage) {
    const struct {
        std::exception_ptr error;
        const char* kind;
    } cases[] = {
        {std::make_exception_ptr(IntegrityError("SHA-256 сборки не совпадает. Обновление отменено.")), "integrity"},
        {std::make_exception_ptr(IntegrityError("Файл a.jar повреждён после загрузки")), "integrity"},
        {std::make_exception_ptr(IntegrityError("Размер файла не совпадает: a.jar")), "integrity"},
        {std::make_exception_ptr(IntegrityError("CurseForge metadata integrity mismatch")), "integrity"},
        {raised_by([] { core::ensure_space(std::filesystem::temp_directory_path(), -1); }), "storage"},
        {std::make_exception_ptr(StorageError(ENOENT, "Selected disk is unavailable")), "storage"},
        {std::make_exception_ptr(FileSystemError(ENOSPC, "Cannot write /home/sasha/game/x: No space left on device")),
         "storage"},
        {std::make_exception_ptr(UrlError("Request to cdn.korva.example failed: Connection refused")), "network"},
        {std::make_exception_ptr(FileSystemError(ECONNREFUSED, "Cannot connect: Connection refused")), "network"},
        {std::make_exception_ptr(UrlError("Request to hashes.example failed: no response")), "network"},
        {std::make_exception_ptr(HttpError(503, "HTTP Error 503: Service Unavailable")), "network"},
        {std::make_exception_ptr(TimeoutError("File download deadline exceeded")), "network"},
        {std::make_exception_ptr(FileSystemError(EACCES, "Cannot open /home/sasha/mods/a.jar: Permission denied")),
         "permission"},
        {std::make_exception_ptr(PermissionError("Access denied")), "permission"},
        {std::make_exception_ptr(FileSystemError(EIO, "Cannot read C:\\Users\\Sasha\\x: I/O error")), "internal"},
        {std::make_exception_ptr(RuntimeError("Другая операция обновления уже выполняется")), "internal"},
        // Messages that merely mention a digest or a disk: bad input, not a damaged download or a full disk.
        {std::make_exception_ptr(ValueError("CurseForge API не вернул ожидаемый hash")), "internal"},
        {std::make_exception_ptr(ValueError("Некорректный SHA-256: mods/a.jar")), "internal"},
        {std::make_exception_ptr(ValueError("Неизвестный optional mod: diskcache")), "internal"},
        {std::make_exception_ptr(std::runtime_error("No space left on device")), "internal"},
    };
    // rethrow_exception followed by a catch by base reference means classify_error must go by the
    // dynamic type. A case that throws a non-std exception would escape this loop.
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const std::exception& error) {
            EXPECT_EQ(classify_error(error), c.kind) << error.what();
        }
    }
}

}  // namespace
}  // namespace korva::delivery
