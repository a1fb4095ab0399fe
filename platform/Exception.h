#pragma once
// Every failure the program reports to the user is one of these: a message
// of the catalogue (platform/Messages.h) with its arguments, and the file at
// fault when there is one. The text is made only where it is shown
// (BoxText, LineText); what() gives the message's code name, for logs.
#include <cstdint>
#include <exception>
#include <string>

#include "platform/Messages.h"

namespace pairlume {

// How the file at fault goes with a message that does not name it: the
// message was made about the file (it reads as a sentence of its own before
// the file, which a line of text ends with its full stop), or the program
// named the file it was reading or making when the failure came.
enum class TFileNaming : std::uint8_t { Sentence, Reading };

class Exception : public std::exception {
public:
    explicit Exception(TMessage Message, std::string File = {})
        : FMessage(std::move(Message)), FFile(std::move(File))
    {
    }
    const TMessage& Message() const noexcept { return FMessage; }
    TMsg Code() const noexcept { return FMessage.Code; }
    // The file the failure is about; empty when it is about none.
    const std::string& File() const noexcept { return FFile; }
    TFileNaming FileNaming() const noexcept { return FNaming; }
    // Names File as the file at fault, unless one is named already.
    void SetFileIfNone(const std::string& File, TFileNaming Naming = TFileNaming::Sentence)
    {
        if (FFile.empty()) {
            FFile = File;
            FNaming = Naming;
        }
    }
    const char* what() const noexcept override { return MessageCodeName(FMessage.Code); }

private:
    TMessage FMessage;
    std::string FFile;
    TFileNaming FNaming = TFileNaming::Sentence;
};

// A fatal error of the JPEG library (JpegError, JpegErrorWithReason, ...).
class EJPEG : public Exception {
public:
    using Exception::Exception;
};

// Floating-point division by zero and invalid operations, which the arithmetic
// of the resampler treats as errors rather than producing infinities or NaNs.
class EZeroDivide : public Exception {
public:
    EZeroDivide() : Exception(TMsg::ZeroDivide) {}
};

class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception(TMsg::InvalidOp) {}
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception(TMsg::OutOfMemory) {}
};

// A part of the program itself is missing or broken (a module not
// installed): no input file is at fault, so none is named.
class EMissingPart : public Exception {
public:
    using Exception::Exception;
};

// Work stopped because its result is no longer wanted; never shown.
class EAbort : public Exception {
public:
    EAbort() : Exception(TMsg::Aborted) {}
};

// Any failure as the error the user is told of: an Exception as it is,
// running out of memory as OutOfMemory, and any other exception (whose text
// would be a library's English) as Other.
Exception ErrorOf(std::exception_ptr Error, TMsg Other = TMsg::UnexpectedError);

// The error's text for a message box: the message, and the file at fault on
// a line of its own after it where the message does not name it.
std::string BoxText(const Exception& Error);
// The error's text for a line (the command line's messages): the file at
// fault before the message where the message does not name it, and the
// message's full stop after it where it was made about the file.
std::string LineText(const Exception& Error);

// Formats like printf but returns the text: numbers for the messages'
// arguments, never a message itself.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace pairlume
