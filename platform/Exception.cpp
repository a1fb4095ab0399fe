#include "platform/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

namespace pairlume {

EZeroDivide::EZeroDivide() : Exception("浮動小数点数による 0 除算です") {}
EInvalidOp::EInvalidOp() : Exception("浮動小数点演算が不正です") {}
EOutOfMemory::EOutOfMemory() : Exception("メモリが不足しています") {}
EAbort::EAbort() : Exception("操作は中止されました") {}

std::string MessageOf(std::exception_ptr Error, const char* OtherFailure)
{
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& E) {
        return E.Message();
    } catch (const std::bad_alloc&) {
        return "メモリが不足しています";
    } catch (const std::exception&) {
        return OtherFailure;
    } catch (...) {
        return "不明な例外が発生しました";
    }
}

std::string AboutFile(const std::string& File, std::string Message)
{
    if (File.empty())
        return Message;
    for (const std::string Tail : {"\r\n" + File, "\n" + File})
        if (Message.size() >= Tail.size() && Message.compare(Message.size() - Tail.size(), Tail.size(), Tail) == 0) {
            Message.erase(Message.size() - Tail.size());
            break;
        }
    if (Message.find("ファイル " + File) != std::string::npos)
        return Message;
    return File + ": " + Message;
}

std::string Format(const char* Fmt, ...)
{
    va_list Args;
    va_start(Args, Fmt);
    va_list Copy;
    va_copy(Copy, Args);
    const int Needed = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    std::string Result;
    if (Needed > 0) {
        std::vector<char> Buffer(static_cast<size_t>(Needed) + 1);
        std::vsnprintf(Buffer.data(), Buffer.size(), Fmt, Args);
        Result.assign(Buffer.data(), static_cast<size_t>(Needed));
    }
    va_end(Args);
    return Result;
}

} // namespace pairlume
