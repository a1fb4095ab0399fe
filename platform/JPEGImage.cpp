#include "platform/JPEGImage.h"

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <istream>
#include <iterator>
#include <ostream>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

#include <jpeglib.h>
// After jpeglib.h, which it needs.
#include <jerror.h>

#include "platform/AtomicFile.h"
#include "platform/Exception.h"
#include "platform/PictureSize.h"
#include "platform/ReadFileBytes.h"
#include "platform/TryStartThread.h"

namespace pairlume {

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return;
// it leaves by longjmp. So every libjpeg call sits in one of the plain
// functions below (DecodeJpegPlain, EncodeJpegPlain), whose frames hold no
// object with a destructor, and they report the outcome in a plain struct.
// The C++ code around them throws only after jpeg_destroy_* has run.

enum TJpegStatus {
    jsOk,
    jsLibraryError,
    jsTooLarge,
    jsTooManyScans,
    jsTooMuchMemory,
    jsTooMuchWork,
    jsNoTarget,
    jsCancelled,
    jsDeclined
};

struct TErrorManager {
    jpeg_error_mgr Pub;
    std::jmp_buf Jump;
    bool TooManyScans;
    bool TooMuchWork;
    bool Cancelled;
    const std::atomic<bool>* Cancel; // may be null
    // Set while the library takes in the scans of a multi-scan file; the
    // blocks it has covered so far.
    bool Absorbing;
    long long ScanBlocks;
};

extern "C" void JpegErrorExit(j_common_ptr Info)
{
    std::longjmp(reinterpret_cast<TErrorManager*>(Info->err)->Jump, 1);
}

extern "C" void JpegEmitMessage(j_common_ptr, int) {}
extern "C" void JpegOutputMessage(j_common_ptr) {}

void SetUpErrors(TErrorManager& Errors)
{
    std::memset(&Errors, 0, sizeof Errors);
    jpeg_std_error(&Errors.Pub);
    Errors.Pub.error_exit = JpegErrorExit;
    Errors.Pub.emit_message = JpegEmitMessage;
    Errors.Pub.output_message = JpegOutputMessage;
}

// libjpeg calls the progress monitor while it takes in a multi-scan file, so
// this is where a file with too many scans is stopped.
extern "C" void JpegScanLimit(j_common_ptr Info)
{
    if (!Info->is_decompressor)
        return;
    auto* Errors = reinterpret_cast<TErrorManager*>(Info->err);
    const auto* D = reinterpret_cast<j_decompress_ptr>(Info);
    if (D->input_scan_number > MaxJpegScans) {
        Errors->TooManyScans = true;
        JpegErrorExit(Info);
    }
    // While a multi-scan file is taken in, each call precedes one row of
    // blocks of the current scan (or the reading of the next scan's header):
    // as many blocks as the scan's components have in an iMCU row.
    if (Errors->Absorbing) {
        for (int I = 0; I < D->comps_in_scan; ++I)
            Errors->ScanBlocks +=
                static_cast<long long>(D->cur_comp_info[I]->width_in_blocks) * D->cur_comp_info[I]->v_samp_factor;
        if (Errors->ScanBlocks > MaxJpegScanBlocks) {
            Errors->TooMuchWork = true;
            JpegErrorExit(Info);
        }
    }
    // Called every few rows, so also where a decoding nobody waits for stops.
    if (Errors->Cancel && Errors->Cancel->load(std::memory_order_relaxed)) {
        Errors->Cancelled = true;
        JpegErrorExit(Info);
    }
}

// Where the decoder puts its rows. Prepare is called once the output size is
// known and before any pixel data is decoded; it returns the top row and the
// distance between rows, or null when no picture could be made (it keeps the
// reason itself). It must not throw.
//
// A band sink takes the rows a few at a time instead (Prepare is null):
// Accept is told the size and kind once the header is read and may decline
// the picture (nothing more is decoded); Band gives the addresses of up to
// Max rows from row Y on and returns how many, and Done is told of each run
// of rows once they are decoded. A count of 0, or false, stops the decoding
// (the sink keeps the reason). None of them may throw.
struct TDecodeSink {
    void* Context;
    std::uint8_t* (*Prepare)(void* Context, int Width, int Height, bool Gray, std::ptrdiff_t* Stride);
    bool (*Accept)(void* Context, int Width, int Height, bool Colour) = nullptr;
    int (*Band)(void* Context, int Y, int Max, std::uint8_t** Rows) = nullptr;
    bool (*Done)(void* Context, int Y, int Count) = nullptr;
};

struct TDecodeOutcome {
    TJpegStatus Status;
    int MsgCode;
    int Width;
    int Height;
    int Colors;
    std::uint8_t Grays[256];
};

// Converts one row of CMYK samples to blue, green, red. Adobe's files store
// the inks inverted (255 is no ink).
void CmykRowToBgr(const JSAMPLE* In, std::uint8_t* Out, JDIMENSION Width, bool Inverted)
{
    for (JDIMENSION X = 0; X < Width; ++X, In += 4, Out += 3) {
        unsigned C = In[0], M = In[1], Y = In[2], K = In[3];
        if (!Inverted) {
            C = 255 - C;
            M = 255 - M;
            Y = 255 - Y;
            K = 255 - K;
        }
        Out[0] = std::uint8_t((Y * K + 127) / 255);
        Out[1] = std::uint8_t((M * K + 127) / 255);
        Out[2] = std::uint8_t((C * K + 127) / 255);
    }
}

// Reads the header of Bytes and, unless HeaderOnly, decodes the picture into
// the rows the sink hands out.
void DecodeJpegPlain(const std::uint8_t* Bytes, std::size_t Size, bool HeaderOnly, const TDecodeSink* Sink,
                     TDecodeOutcome* Outcome, const std::atomic<bool>* Cancel = nullptr)
{
    jpeg_decompress_struct Info;
    TErrorManager Errors;
    jpeg_progress_mgr Progress;
    std::memset(&Info, 0, sizeof Info);
    std::memset(&Progress, 0, sizeof Progress);
    SetUpErrors(Errors);
    Errors.Cancel = Cancel;
    Info.err = &Errors.Pub;
    Outcome->Status = jsOk;
    Outcome->MsgCode = 0;
    Outcome->Colors = 0;

    if (setjmp(Errors.Jump)) {
        Outcome->Status = Errors.Cancelled      ? jsCancelled
                          : Errors.TooManyScans ? jsTooManyScans
                          : Errors.TooMuchWork  ? jsTooMuchWork
                          // With no backing store, buffers over the limit end here.
                          : Errors.Pub.msg_code == JERR_NO_BACKING_STORE ? jsTooMuchMemory
                                                                           : jsLibraryError;
        Outcome->MsgCode = Errors.Pub.msg_code;
        jpeg_destroy_decompress(&Info);
        return;
    }
    jpeg_create_decompress(&Info);
    Info.mem->max_memory_to_use = MaxJpegDecoderMemory;
    Progress.progress_monitor = JpegScanLimit;
    Info.progress = &Progress;
    jpeg_mem_src(&Info, Bytes, static_cast<unsigned long>(Size));
    jpeg_read_header(&Info, TRUE);
    Outcome->Width = int(Info.image_width);
    Outcome->Height = int(Info.image_height);
    if (std::uint64_t(Info.image_width) * Info.image_height > std::uint64_t(MaxPicturePixels)) {
        Outcome->Status = jsTooLarge;
        jpeg_destroy_decompress(&Info);
        return;
    }
    if (HeaderOnly) {
        jpeg_destroy_decompress(&Info);
        return;
    }

    Info.scale_num = 1;
    Info.scale_denom = 1;
    Info.dct_method = JDCT_FLOAT;
    Info.do_block_smoothing = TRUE;
    Info.do_fancy_upsampling = TRUE;
    const bool Gray = Info.out_color_space == JCS_GRAYSCALE;
    const bool Cmyk = Info.jpeg_color_space == JCS_CMYK || Info.jpeg_color_space == JCS_YCCK;
    if (Gray) {
        // One component: the library uses its one-pass quantiser, with 236
        // evenly spaced levels and Floyd-Steinberg dithering.
        Info.quantize_colors = TRUE;
        Info.desired_number_of_colors = 236;
        Info.two_pass_quantize = FALSE;
        Info.dither_mode = JDITHER_FS;
    } else if (Cmyk) {
        Info.out_color_space = JCS_CMYK;
    } else {
        Info.out_color_space = JCS_EXT_BGR;
    }
    jpeg_calc_output_dimensions(&Info);
    // Colour here means rows of blue, green and red straight from the library.
    if (Sink->Accept && !Sink->Accept(Sink->Context, int(Info.output_width), int(Info.output_height), !Gray && !Cmyk)) {
        Outcome->Status = jsDeclined;
        jpeg_destroy_decompress(&Info);
        return;
    }

    // A multi-scan file is taken in whole here, so the picture is made only
    // afterwards: a file refused on the way costs no picture.
    Errors.Absorbing = true;
    jpeg_start_decompress(&Info);
    Errors.Absorbing = false;
    if (Sink->Band) {
        while (Info.output_scanline < Info.output_height) {
            const JDIMENSION Y = Info.output_scanline;
            JSAMPROW Rows[16];
            const int Count = Sink->Band(Sink->Context, int(Y), int(std::min<JDIMENSION>(16, Info.output_height - Y)), Rows);
            const JDIMENSION Read = Count > 0 ? jpeg_read_scanlines(&Info, Rows, JDIMENSION(Count)) : 0;
            if (Read == 0 || !Sink->Done(Sink->Context, int(Y), int(Read))) {
                Outcome->Status = jsNoTarget;
                break;
            }
        }
        jpeg_destroy_decompress(&Info);
        return;
    }
    std::ptrdiff_t Stride = 0;
    std::uint8_t* Top = Sink->Prepare(Sink->Context, int(Info.output_width), int(Info.output_height), Gray, &Stride);
    if (!Top) {
        Outcome->Status = jsNoTarget;
        jpeg_destroy_decompress(&Info);
        return;
    }
    if (Gray) {
        Outcome->Colors = std::min(Info.actual_number_of_colors, 256);
        for (int I = 0; I < Outcome->Colors; ++I)
            Outcome->Grays[I] = Info.colormap[0][I];
    }
    JSAMPARRAY CmykRow = nullptr;
    if (Cmyk)
        CmykRow = (*Info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&Info), JPOOL_IMAGE,
                                             Info.output_width * 4, 1);
    while (Info.output_scanline < Info.output_height) {
        const JDIMENSION Y = Info.output_scanline;
        JDIMENSION Read;
        if (Cmyk) {
            Read = jpeg_read_scanlines(&Info, CmykRow, 1);
            if (Read == 1)
                CmykRowToBgr(CmykRow[0], Top + std::ptrdiff_t(Y) * Stride, Info.output_width,
                             Info.saw_Adobe_marker);
        } else {
            JSAMPROW Rows[16];
            const JDIMENSION Count = std::min<JDIMENSION>(16, Info.output_height - Y);
            for (JDIMENSION I = 0; I < Count; ++I)
                Rows[I] = Top + std::ptrdiff_t(Y + I) * Stride;
            Read = jpeg_read_scanlines(&Info, Rows, Count);
        }
        if (Read == 0)
            break; // cannot happen with data in memory, which never suspends
        if (Sink->Done && !Sink->Done(Sink->Context, int(Y), int(Read))) {
            Outcome->Status = jsNoTarget;
            break;
        }
    }
    // The picture is complete; whatever follows it in the file is not read.
    jpeg_destroy_decompress(&Info);
}

// Output to a growing malloc'ed buffer, which the caller frees also after an
// error (jpeg_mem_dest would lose track of it then).
struct TMemoryDestination {
    jpeg_destination_mgr Pub;
    unsigned char* Buffer;
    std::size_t Capacity;
    std::size_t Size;
};

extern "C" void DestinationInit(j_compress_ptr Info)
{
    auto* D = reinterpret_cast<TMemoryDestination*>(Info->dest);
    D->Capacity = 65536;
    D->Buffer = static_cast<unsigned char*>(std::malloc(D->Capacity));
    if (!D->Buffer)
        ERREXIT1(Info, JERR_OUT_OF_MEMORY, 0);
    D->Pub.next_output_byte = D->Buffer;
    D->Pub.free_in_buffer = D->Capacity;
}

extern "C" boolean DestinationGrow(j_compress_ptr Info)
{
    auto* D = reinterpret_cast<TMemoryDestination*>(Info->dest);
    auto* Bigger = static_cast<unsigned char*>(std::realloc(D->Buffer, D->Capacity * 2));
    if (!Bigger)
        ERREXIT1(Info, JERR_OUT_OF_MEMORY, 0);
    D->Buffer = Bigger;
    D->Pub.next_output_byte = Bigger + D->Capacity;
    D->Pub.free_in_buffer = D->Capacity;
    D->Capacity *= 2;
    return TRUE;
}

extern "C" void DestinationTerm(j_compress_ptr Info)
{
    auto* D = reinterpret_cast<TMemoryDestination*>(Info->dest);
    D->Size = D->Capacity - D->Pub.free_in_buffer;
}

struct TEncodeJob {
    const std::uint8_t* Top;
    std::ptrdiff_t Stride;
    int Width;
    int Height;
    J_COLOR_SPACE InSpace;
    int Components;
    int Quality;
    bool Progressive;
    bool FullColour;
    TMemoryDestination Destination;
    TJpegStatus Status;
    int MsgCode;
};

void EncodeJpegPlain(TEncodeJob* Job)
{
    jpeg_compress_struct Info;
    TErrorManager Errors;
    std::memset(&Info, 0, sizeof Info);
    SetUpErrors(Errors);
    Info.err = &Errors.Pub;
    std::memset(&Job->Destination, 0, sizeof Job->Destination);
    Job->Status = jsOk;
    Job->MsgCode = 0;

    if (setjmp(Errors.Jump)) {
        Job->Status = jsLibraryError;
        Job->MsgCode = Errors.Pub.msg_code;
        jpeg_destroy_compress(&Info);
        return;
    }
    jpeg_create_compress(&Info);
    Job->Destination.Pub.init_destination = DestinationInit;
    Job->Destination.Pub.empty_output_buffer = DestinationGrow;
    Job->Destination.Pub.term_destination = DestinationTerm;
    Info.dest = &Job->Destination.Pub;

    Info.image_width = JDIMENSION(Job->Width);
    Info.image_height = JDIMENSION(Job->Height);
    Info.input_components = Job->Components;
    Info.in_color_space = Job->InSpace;
    jpeg_set_defaults(&Info);
    Info.dct_method = JDCT_FLOAT;
    jpeg_set_quality(&Info, Job->Quality, TRUE);
    if (Job->FullColour)
        for (int C = 0; C < Info.num_components; ++C)
            Info.comp_info[C].h_samp_factor = Info.comp_info[C].v_samp_factor = 1;
    if (Job->Progressive)
        jpeg_simple_progression(&Info);
    jpeg_start_compress(&Info, TRUE);
    while (Info.next_scanline < Info.image_height) {
        JSAMPROW Rows[16];
        const JDIMENSION Y = Info.next_scanline;
        const JDIMENSION Count = std::min<JDIMENSION>(16, Info.image_height - Y);
        for (JDIMENSION I = 0; I < Count; ++I)
            Rows[I] = const_cast<JSAMPROW>(Job->Top + std::ptrdiff_t(Y + I) * Job->Stride);
        jpeg_write_scanlines(&Info, Rows, Count);
    }
    jpeg_finish_compress(&Info);
    jpeg_destroy_compress(&Info);
}

// What the library's commonest fatal errors mean for the user; the number
// stays first, as the library gives it.
TMsg JpegErrorReason(int MsgCode)
{
    switch (MsgCode) {
    case JERR_NO_SOI:
        return TMsg::JpegReasonNotJpeg;
    case JERR_INPUT_EMPTY:
        return TMsg::JpegReasonEmpty;
    case JERR_INPUT_EOF:
    case JERR_NO_IMAGE:
    case JERR_SOF_NO_SOS:
        return TMsg::JpegReasonTruncated;
    case JERR_BAD_LENGTH:
    case JERR_BAD_HUFF_TABLE:
    case JERR_NO_HUFF_TABLE:
    case JERR_HUFF_CLEN_OVERFLOW:
    case JERR_HUFF_MISSING_CODE:
    case JERR_NO_QUANT_TABLE:
    case JERR_DHT_INDEX:
    case JERR_DQT_INDEX:
    case JERR_BAD_COMPONENT_ID:
    case JERR_COMPONENT_COUNT:
    case JERR_BAD_SAMPLING:
    case JERR_BAD_MCU_SIZE:
    case JERR_BAD_PROGRESSION:
    case JERR_BAD_DCT_COEF:
    case JERR_EMPTY_IMAGE:
    case JERR_SOF_DUPLICATE:
    case JERR_SOS_NO_SOF:
    case JERR_SOI_DUPLICATE:
        return TMsg::JpegReasonCorrupt;
    case JERR_SOF_UNSUPPORTED:
    case JERR_BAD_PRECISION:
    case JERR_ARITH_NOTIMPL:
    case JERR_NOT_COMPILED:
    case JERR_CONVERSION_NOTIMPL:
        return TMsg::JpegReasonUnsupported;
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
        return TMsg::JpegReasonTooLarge;
    case JERR_OUT_OF_MEMORY:
        return TMsg::JpegReasonNoMemory;
    default:
        return TMsg::None;
    }
}

[[noreturn]] void ThrowJpegError(int MsgCode)
{
    const TMsg Reason = JpegErrorReason(MsgCode);
    if (Reason != TMsg::None)
        throw EJPEG(Msg(TMsg::JpegErrorWithReason, MsgCode, Reason));
    throw EJPEG(Msg(TMsg::JpegError, MsgCode));
}

void ThrowForOutcome(const TDecodeOutcome& Outcome)
{
    switch (Outcome.Status) {
    case jsOk:
    case jsNoTarget:
    case jsDeclined:
        return;
    case jsLibraryError:
        ThrowJpegError(Outcome.MsgCode);
    case jsTooLarge:
        CheckPictureSize(Outcome.Width, Outcome.Height);
        return;
    case jsTooManyScans:
        throw EJPEG(Msg(TMsg::JpegTooManyScans, MaxJpegScans));
    case jsTooMuchMemory:
        throw EJPEG(Msg(TMsg::JpegTooLargeForScans, Outcome.Width, Outcome.Height, MaxJpegDecoderMemory >> 20));
    case jsTooMuchWork:
        throw EJPEG(Msg(TMsg::JpegTooCostly, MaxJpegScanBlocks));
    case jsCancelled:
        throw EAbort();
    }
}

// The first write to each page of a fresh picture costs the decoding thread
// a trip into the kernel; for a large picture that adds up to a third of the
// decoding time. A second thread asks the kernel for the pages ahead of the
// decoder instead. It only maps them in (MADV_POPULATE_WRITE never changes
// their contents), so it may run alongside the decoder's writes.
class TPageWarmer {
public:
    ~TPageWarmer()
    {
        if (FThread.joinable())
            FThread.join();
    }
    void Start(std::uint8_t* Begin, std::size_t Size)
    {
        const std::size_t Page = std::size_t(::sysconf(_SC_PAGESIZE));
        const auto First = (reinterpret_cast<std::uintptr_t>(Begin) + Page - 1) / Page * Page;
        const auto Last = (reinterpret_cast<std::uintptr_t>(Begin) + Size) / Page * Page;
        if (Size < MinimumSize || Last <= First)
            return;
        // Without a thread of its own the decoder faults the pages in itself.
        FThread = TryStartThread([First, Last] {
            constexpr std::uintptr_t Chunk = std::uintptr_t(2) << 20;
            for (std::uintptr_t At = First; At < Last; At += Chunk)
                if (::madvise(reinterpret_cast<void*>(At), std::min(Chunk, Last - At), PopulateWrite) != 0)
                    return; // a kernel without it: the decoder faults the pages in itself
        });
    }

private:
#ifdef MADV_POPULATE_WRITE
    static constexpr int PopulateWrite = MADV_POPULATE_WRITE;
#else
    static constexpr int PopulateWrite = 23;
#endif
    // Below this a thread costs more than the page faults it saves.
    static constexpr std::size_t MinimumSize = std::size_t(8) << 20;
    std::thread FThread;
};

struct TBitmapSink {
    TBitmap* Picture;
    std::exception_ptr Failure;
    TPageWarmer Warmer;
    TJpegRowObserver* Observer = nullptr; // while it watches
};

std::uint8_t* PrepareBitmap(void* Context, int Width, int Height, bool Gray, std::ptrdiff_t* Stride) noexcept
{
    auto* Sink = static_cast<TBitmapSink*>(Context);
    try {
        Sink->Picture->Allocate(Gray ? pf8bit : pf24bit, Width, Height);
        *Stride = std::ptrdiff_t(Sink->Picture->RowBytes());
        Sink->Warmer.Start(Sink->Picture->ScanLine(0), std::size_t(Sink->Picture->RowBytes()) * std::size_t(Height));
        if (Sink->Observer && (Gray || !Sink->Observer->Start(Width, Height)))
            Sink->Observer = nullptr;
        return Sink->Picture->ScanLine(0);
    } catch (...) {
        Sink->Failure = std::current_exception();
        return nullptr;
    }
}

bool BitmapRowsDone(void* Context, int Y, int Count) noexcept
{
    auto* Sink = static_cast<TBitmapSink*>(Context);
    if (!Sink->Observer)
        return true;
    try {
        const std::uint8_t* Rows[16];
        for (int I = 0; I < Count; ++I)
            Rows[I] = Sink->Picture->ScanLine(Y + I);
        Sink->Observer->Decoded(Y, Count, Rows);
        return true;
    } catch (...) {
        Sink->Failure = std::current_exception();
        return false;
    }
}

} // namespace

void DecodeJpeg(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Target, const std::atomic<bool>* Cancel)
{
    DecodeJpeg(Bytes, Size, Target, Cancel, nullptr);
}

void DecodeJpeg(const std::uint8_t* Bytes, std::size_t Size, TBitmap& Target, const std::atomic<bool>* Cancel,
                TJpegRowObserver* Observer)
{
    TBitmap Result;
    TBitmapSink Sink{&Result, nullptr, {}, Observer};
    const TDecodeSink Plain{&Sink, PrepareBitmap, nullptr, nullptr, Observer ? BitmapRowsDone : nullptr};
    TDecodeOutcome Outcome;
    DecodeJpegPlain(Bytes, Size, false, &Plain, &Outcome, Cancel);
    if (Sink.Failure)
        std::rethrow_exception(Sink.Failure);
    ThrowForOutcome(Outcome);
    if (Result.PixelFormat() == pf8bit) {
        std::vector<TRGBQuad> Palette(size_t(Outcome.Colors));
        for (int I = 0; I < Outcome.Colors; ++I)
            Palette[size_t(I)] = TRGBQuad{Outcome.Grays[I], Outcome.Grays[I], Outcome.Grays[I], 0};
        Result.SetPalette(std::move(Palette));
    }
    Target.SwapPicture(Result);
}

namespace {

struct TRowsSink {
    TJpegRowReceiver* Receiver;
    std::exception_ptr Failure;
};

bool AcceptRows(void* Context, int Width, int Height, bool Colour) noexcept
{
    auto* Sink = static_cast<TRowsSink*>(Context);
    try {
        return Sink->Receiver->Accept(Width, Height, Colour);
    } catch (...) {
        Sink->Failure = std::current_exception();
        return false;
    }
}

int BandRows(void* Context, int Y, int Max, std::uint8_t** Rows) noexcept
{
    auto* Sink = static_cast<TRowsSink*>(Context);
    try {
        return Sink->Receiver->Rows(Y, Max, Rows);
    } catch (...) {
        Sink->Failure = std::current_exception();
        return 0;
    }
}

bool RowsDone(void* Context, int Y, int Count) noexcept
{
    auto* Sink = static_cast<TRowsSink*>(Context);
    try {
        Sink->Receiver->Written(Y, Count);
        return true;
    } catch (...) {
        Sink->Failure = std::current_exception();
        return false;
    }
}

} // namespace

bool DecodeJpegRows(const std::uint8_t* Bytes, std::size_t Size, TJpegRowReceiver& Receiver,
                    const std::atomic<bool>* Cancel)
{
    TRowsSink Sink{&Receiver, nullptr};
    const TDecodeSink Plain{&Sink, nullptr, AcceptRows, BandRows, RowsDone};
    TDecodeOutcome Outcome;
    DecodeJpegPlain(Bytes, Size, false, &Plain, &Outcome, Cancel);
    if (Sink.Failure)
        std::rethrow_exception(Sink.Failure);
    ThrowForOutcome(Outcome);
    return Outcome.Status == jsOk;
}

TJPEGImage::TJPEGImage() = default;
TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::Assign(const TBitmap& Source)
{
    auto Copy = std::make_unique<TBitmap>();
    Copy->Assign(Source);
    FBitmap = std::move(Copy);
    FData.clear();
    FData.shrink_to_fit();
    FHeaderWidth = 0;
    FHeaderHeight = 0;
}

void TJPEGImage::SetProgressiveEncoding(bool Value) { FProgressive = Value; }
void TJPEGImage::SetFullColourResolution(bool Value) { FFullColour = Value; }
void TJPEGImage::SetCompressionQuality(std::uint8_t Value) { FQuality = Value; }

int TJPEGImage::Width() const
{
    if (!FData.empty())
        return FHeaderWidth;
    return FBitmap ? FBitmap->Width() : 0;
}

int TJPEGImage::Height() const
{
    if (!FData.empty())
        return FHeaderHeight;
    return FBitmap ? FBitmap->Height() : 0;
}

void TJPEGImage::Compress()
{
    TBitmap Empty;
    Encode(FBitmap ? *FBitmap : Empty);
}

void TJPEGImage::CompressFrom(const TBitmap& Source)
{
    try {
        Encode(Source);
    } catch (...) {
        // As after Assign and a failed Compress: the picture held, no bytes.
        Assign(Source);
        throw;
    }
    FBitmap.reset();
}

void TJPEGImage::InsertSegments(const std::vector<std::uint8_t>& Segments)
{
    if (Segments.empty() || FData.size() < 4 || FData[0] != 0xFF || FData[1] != 0xD8)
        return;
    std::size_t At = 2;
    if (FData.size() >= 6 && FData[2] == 0xFF && FData[3] == 0xE0) {
        const std::size_t Length = (std::size_t(FData[4]) << 8) | FData[5];
        if (Length >= 2 && 4 + Length <= FData.size())
            At = 4 + Length;
    }
    FData.insert(FData.begin() + std::ptrdiff_t(At), Segments.begin(), Segments.end());
}

void TJPEGImage::Encode(const TBitmap& Picture)
{
    const TBitmap* Source = &Picture;
    // Rows of 32-bit formats go in as they are stored (the fourth byte is
    // skipped by the library), 24-bit rows likewise; others become 24-bit.
    TBitmap Converted;
    TEncodeJob Job;
    const TPixelFormat F = Source->PixelFormat();
    if (F == pfDevice || F == pf32bit || F == pfCustom) {
        Job.InSpace = JCS_EXT_BGRX;
        Job.Components = 4;
    } else {
        if (F != pf24bit) {
            Converted.Assign(*Source);
            Converted.SetPixelFormat(pf24bit);
            Source = &Converted;
        }
        Job.InSpace = JCS_EXT_BGR;
        Job.Components = 3;
    }
    Job.Top = Source->Empty() ? nullptr : Source->ScanLine(0);
    Job.Stride = std::ptrdiff_t(Source->RowBytes());
    Job.Width = Source->Width();
    Job.Height = Source->Height();
    Job.Quality = FQuality;
    Job.Progressive = FProgressive;
    Job.FullColour = FFullColour;
    EncodeJpegPlain(&Job);

    struct TFree {
        void operator()(unsigned char* P) const { std::free(P); }
    };
    std::unique_ptr<unsigned char, TFree> Buffer(Job.Destination.Buffer);
    if (Job.Status != jsOk)
        ThrowJpegError(Job.MsgCode);
    FData.assign(Buffer.get(), Buffer.get() + Job.Destination.Size);
    FHeaderWidth = Job.Width;
    FHeaderHeight = Job.Height;
}

void TJPEGImage::LoadFromMemory(const std::uint8_t* Bytes, std::size_t Size)
{
    int W = 0, H = 0;
    if (Size != 0) {
        TDecodeOutcome Outcome;
        DecodeJpegPlain(Bytes, Size, true, nullptr, &Outcome);
        ThrowForOutcome(Outcome);
        W = Outcome.Width;
        H = Outcome.Height;
    }
    std::vector<std::uint8_t> Copy(Bytes, Bytes + Size);
    FData.swap(Copy);
    FBitmap.reset();
    FHeaderWidth = W;
    FHeaderHeight = H;
}

void TJPEGImage::LoadFromFile(const std::string& FileName)
{
    std::vector<std::uint8_t> Bytes = ReadFileBytes(FileName);
    int W = 0, H = 0;
    if (!Bytes.empty()) {
        TDecodeOutcome Outcome;
        DecodeJpegPlain(Bytes.data(), Bytes.size(), true, nullptr, &Outcome);
        ThrowForOutcome(Outcome);
        W = Outcome.Width;
        H = Outcome.Height;
    }
    FData.swap(Bytes);
    FBitmap.reset();
    FHeaderWidth = W;
    FHeaderHeight = H;
}

void TJPEGImage::LoadFromStream(std::istream& Stream)
{
    std::vector<std::uint8_t> Bytes((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    if (Stream.bad())
        throw Exception(TMsg::StreamReadError);
    LoadFromMemory(Bytes.data(), Bytes.size());
}

void TJPEGImage::EnsureData()
{
    if (FData.empty() && FBitmap)
        Compress();
}

void TJPEGImage::SaveToStream(std::ostream& Stream)
{
    EnsureData();
    Stream.write(reinterpret_cast<const char*>(FData.data()), std::streamsize(FData.size()));
    if (!Stream)
        throw Exception(TMsg::StreamWriteError);
}

void TJPEGImage::SaveToFile(const std::string& FileName)
{
    EnsureData();
    // Written beside the target and renamed over it, so a failed write (a full
    // disk) never leaves half a file or harms the old one.
    if (!WriteFileAtomic(FileName, std::string_view(reinterpret_cast<const char*>(FData.data()), FData.size())))
        throw CannotCreateError(FileName, errno);
}

void TJPEGImage::DecodeTo(TBitmap& Target, const std::atomic<bool>* Cancel) const
{
    if (FData.empty() && FBitmap) {
        // Never encoded: encode a copy so the result shows the compression.
        TJPEGImage Encoded;
        Encoded.Assign(*FBitmap);
        Encoded.SetProgressiveEncoding(FProgressive);
        Encoded.SetCompressionQuality(FQuality);
        Encoded.SetFullColourResolution(FFullColour);
        Encoded.Compress();
        Encoded.DecodeTo(Target, Cancel);
        return;
    }
    DecodeJpeg(FData.data(), FData.size(), Target, Cancel);
}

} // namespace pairlume
