#include "delivery/error_kind.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "core/errors.h"

namespace korva::delivery {
namespace {

TEST(ClassifyError, LooksAtTheMessageNotAtTheNamesInIt) {
    const struct {
        std::exception_ptr error;
        const char* kind;
    } cases[] = {
        {std::make_exception_ptr(ValueError("SHA-256 сборки не совпадает. Обновление отменено.")), "integrity"},
        {std::make_exception_ptr(ValueError("Файл a.jar повреждён после загрузки")), "integrity"},
        {std::make_exception_ptr(ValueError("Размер файла не совпадает: a.jar")), "integrity"},
        {std::make_exception_ptr(FileSystemError(ENOSPC, "Insufficient disk space for safe installation")), "storage"},
        {std::make_exception_ptr(FileSystemError(ENOSPC, "Cannot write /home/sasha/game/x: No space left on device")),
         "storage"},
        {std::make_exception_ptr(UrlError("Request to cdn.korva.example failed: Connection refused")), "network"},
        {std::make_exception_ptr(HttpError(503, "HTTP Error 503: Service Unavailable")), "network"},
        {std::make_exception_ptr(TimeoutError("File download deadline exceeded")), "network"},
        {std::make_exception_ptr(UrlError("Request to hashes.example failed: no response")), "network"},
        {std::make_exception_ptr(FileSystemError(EACCES, "Cannot open /home/sasha/mods/a.jar: Permission denied")),
         "permission"},
        {std::make_exception_ptr(PermissionError("Access denied")), "permission"},
        {std::make_exception_ptr(FileSystemError(EIO, "Cannot read C:\\Users\\Sasha\\x: I/O error")), "internal"},
        {std::make_exception_ptr(RuntimeError("Другая операция обновления уже выполняется")), "internal"},
    };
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
