#pragma once
// Every failure the program reports to the user is one of these: what() is the
// UTF-8 text that the error box shows.
#include <exception>
#include <string>

namespace pairlume {

class Exception : public std::exception {
public:
    explicit Exception(std::string Message) : FMessage(std::move(Message)) {}
    const char* what() const noexcept override { return FMessage.c_str(); }
    const std::string& Message() const noexcept { return FMessage; }

private:
    std::string FMessage;
};

// A fatal error of the JPEG library ("JPEG エラー #%d", with the reason when
// the number is a common one).
class EJPEG : public Exception {
public:
    using Exception::Exception;
};

// Floating-point division by zero and invalid operations, which the arithmetic
// of the resampler treats as errors rather than producing infinities or NaNs.
class EZeroDivide : public Exception {
public:
    EZeroDivide();
};

class EInvalidOp : public Exception {
public:
    EInvalidOp();
};

class EOutOfMemory : public Exception {
public:
    EOutOfMemory();
};

// Work stopped because its result is no longer wanted; never shown.
// A part of the program itself is missing or broken (a module not
// installed): no input file is at fault, so none is named.
class EMissingPart : public Exception {
public:
    using Exception::Exception;
};

class EAbort : public Exception {
public:
    EAbort();
};

// The user's message for a failure: an Exception's own text, a word about
// memory, and for any other exception, whose text would be a library's
// English, OtherFailure.
std::string MessageOf(std::exception_ptr Error,
                      const char* OtherFailure = "処理中に予期しないエラーが発生しました");

// Message about File for a line of text that names the file once: the
// window's way of adding the name on a line of its own after the message is
// dropped, a message that names the file in its sentence stands alone, and
// any other gets "File: " before it.
std::string AboutFile(const std::string& File, std::string Message);

// Formats like printf but returns the text; used to fill the message templates.
std::string Format(const char* Fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace pairlume
