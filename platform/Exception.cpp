/*
 * Turns a caught failure into the program's own error type, and such an error into text for a
 * message box or a line. Both texts share one helper and differ in the joining message they pass
 * it. The printf-style formatter works independently of these.
 */
#include "platform/Exception.h"

#include <cstdarg>
#include <cstdio>
#include <new>
#include <vector>

namespace pairlume {

Exception ErrorOf(std::exception_ptr Error, TMsg Other)
{
    // Exception and bad_alloc derive from std::exception, so their handlers must come before its
    // handler.
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& E) {
        // The copy is a plain Exception: a derived type such as EAbort is lost, its message and
        // file stay.
        return E;
    } catch (const std::bad_alloc&) {
        return Exception(TMsg::OutOfMemory);
    } catch (const std::exception&) {
        return Exception(Other);
    } catch (...) {
        return Exception(TMsg::UnknownException);
    }
}

namespace {

std::string WithFile(const Exception& Error, TMsg Joined)
{
    if (Error.File().empty() || NamesFile(Error.Code()))
        return MessageText(Error.Message(), Error.File());
    return MessageText(Msg(Joined, Error.Message()), Error.File());
}

} // namespace

std::string BoxText(const Exception& Error)
{
    return WithFile(Error, TMsg::FileOnOwnLine);
}

std::string LineText(const Exception& Error)
{
    return WithFile(Error, Error.FileNaming() == TFileNaming::Sentence ? TMsg::FileBeforeSentence
                                                                       : TMsg::FileBeforeMessage);
}

std::string Format(const char* Fmt, ...)
{
    va_list Args;
    va_start(Args, Fmt);
    va_list Copy;
    va_copy(Copy, Args);
    // Measuring uses up the copy, leaving Args fresh for the second pass.
    const int Needed = std::vsnprintf(nullptr, 0, Fmt, Copy);
    va_end(Copy);
    std::string Result;
    if (Needed > 0) {
        // One extra char holds the terminating zero: "42" needs 2, so 3 are allocated and 2 kept.
        std::vector<char> Buffer(static_cast<size_t>(Needed) + 1);
        std::vsnprintf(Buffer.data(), Buffer.size(), Fmt, Args);
        Result.assign(Buffer.data(), static_cast<size_t>(Needed));
    }
    va_end(Args);
    return Result;
}

} // namespace pairlume
