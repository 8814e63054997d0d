#include "imaging/JpegDecoder.h"

#include <QLoggingCategory>

#include <cstdint>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared before it.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

namespace verimetra {

namespace {

Q_LOGGING_CATEGORY(lcJpeg, "verimetra.jpeg", QtInfoMsg)

// Format_RGB32 holds a pixel as one 32-bit word 0xffRRGGBB.
constexpr J_COLOR_SPACE Rgb32Pixels = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

// Rows decoded before they are handed on together: a strip of this many A4 rows at
// 300 dpi (14 KB each) stays in the second-level cache for whoever reads it next.
constexpr int StripRows = 16;

// No scan limit of the library's own is reached by a file whose header was checked
// (that allows far fewer); it stays as a second guard, at libjpeg-turbo's own bound.
constexpr int MaxScans = 500;

// The library's error handling: an error, and also a warning, ends the decoding
// through a jump back to where it started. A warning is damaged data (stray bytes,
// restart markers out of order, a scan cut short) that the library would decode on
// through, guessing; Qt's reader decodes such damaged files, and refuses them if it
// must (a file that warns and then fails is refused, never taken for one that only
// warned).
struct DecoderErrors
{
    jpeg_error_mgr manager; // first: the library sees only this part
    std::jmp_buf jump;
    char reason[JMSG_LENGTH_MAX];
};

[[noreturn]] void stopDecoding(j_common_ptr info)
{
    auto* errors = reinterpret_cast<DecoderErrors*>(info->err);
    (*info->err->format_message)(info, errors->reason);
    std::longjmp(errors->jump, 1);
}

void onMessage(j_common_ptr info, int level)
{
    if (level < 0) {
        stopDecoding(info);
    }
}

void onProgress(j_common_ptr info)
{
    auto* decoder = reinterpret_cast<j_decompress_ptr>(info);
    if (decoder->input_scan_number > MaxScans) {
        auto* errors = reinterpret_cast<DecoderErrors*>(info->err);
        std::snprintf(errors->reason, sizeof errors->reason, "more than %d scans", MaxScans);
        std::longjmp(errors->jump, 1);
    }
}

// What one decoding needs beyond the library's state; nothing in the frame that
// jumps back has a destructor of its own to be skipped.
struct Decoding
{
    const uchar* data = nullptr;
    unsigned long size = 0;
    QSize declared;
    QImage* picture = nullptr;
    const JpegRowsDecoded* rowsDecoded = nullptr;
};

// The steps around the pixels, apart so that the decoding itself holds no object
// that needs its destructor run.
enum class Step
{
    Decoded,
    NotOurs,   // CMYK or YCCK, or a size other than the declared one
    NoPicture, // no memory for the picture
};

void freeMemory(void* memory)
{
    std::free(memory);
}

// A picture whose rows start 4 bytes past a 16-byte boundary: the library writes
// rows that start on one past the caches (non-temporal stores), and those rows would
// be fetched from memory again by whoever reads the strip next.
QImage pictureOffBoundaries(QSize size)
{
    const qsizetype stride = qsizetype(size.width()) * 4;
    if (stride % 16 != 0 && stride % 16 != 8) {
        return QImage(size, QImage::Format_RGB32);
    }
    const auto bytes = size_t(stride) * size_t(size.height()) + 64;
    void* memory = std::malloc(bytes);
    if (memory == nullptr) {
        return QImage();
    }
    auto* start = static_cast<uchar*>(memory);
    start += (20 - reinterpret_cast<std::uintptr_t>(start) % 16) % 16;
    return QImage(start, size.width(), size.height(), stride, QImage::Format_RGB32, freeMemory,
                  memory);
}

bool havePicture(QImage& picture, QSize size)
{
    if (picture.size() != size || picture.format() != QImage::Format_RGB32 ||
        !picture.isDetached()) {
        picture = QImage(); // the old memory goes before the new is asked for
        picture = pictureOffBoundaries(size);
    }
    return !picture.isNull();
}

void handOn(const Decoding& job, int first, int last)
{
    if (*job.rowsDecoded) {
        (*job.rowsDecoded)(*job.picture, first, last);
    }
}

// Runs the library over the file; false when it stopped (the reason in `errors`).
bool decodeWithLibrary(jpeg_decompress_struct& info, DecoderErrors& errors,
                       jpeg_progress_mgr* progress, const Decoding& job, Step& step)
{
    if (setjmp(errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = progress;
    jpeg_mem_src(&info, job.data, job.size);
    jpeg_read_header(&info, TRUE);
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK ||
        QSize(int(info.image_width), int(info.image_height)) != job.declared) {
        step = Step::NotOurs;
        return true;
    }
    if (!havePicture(*job.picture, job.declared)) {
        step = Step::NoPicture;
        return true;
    }
    // The library's defaults, as TurboJPEG and Qt's reader leave them: the accurate
    // inverse transform and smooth upsampling.
    info.out_color_space = Rgb32Pixels;
    jpeg_start_decompress(&info);
    uchar* bits = job.picture->bits();
    const qsizetype stride = job.picture->bytesPerLine();
    JSAMPROW rows[StripRows];
    while (info.output_scanline < info.output_height) {
        const int first = int(info.output_scanline);
        const int count = std::min(StripRows, int(info.output_height) - first);
        for (int i = 0; i < count; ++i) {
            rows[i] = bits + qsizetype(first + i) * stride;
        }
        int done = 0;
        while (done < count) {
            done += int(jpeg_read_scanlines(&info, rows + done, JDIMENSION(count - done)));
        }
        handOn(job, first, first + count - 1);
    }
    jpeg_finish_decompress(&info);
    step = Step::Decoded;
    return true;
}

} // namespace

JpegDecoding decodeJpeg(const uchar* data, qint64 size, QSize declared, QImage& picture,
                        const JpegRowsDecoded& rowsDecoded)
{
    if (size <= 0) {
        return JpegDecoding::LeftToQt;
    }
    jpeg_decompress_struct info{};
    DecoderErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = stopDecoding;
    errors.manager.emit_message = onMessage;
    const Decoding job{data, static_cast<unsigned long>(size), declared, &picture, &rowsDecoded};
    Step step = Step::NotOurs;
    jpeg_progress_mgr progress{};
    progress.progress_monitor = onProgress;
    const bool ran = decodeWithLibrary(info, errors, &progress, job, step);
    jpeg_destroy_decompress(&info);
    if (!ran) {
        qCDebug(lcJpeg, "%s; left to Qt's reader", errors.reason);
        return JpegDecoding::LeftToQt;
    }
    return step == Step::Decoded ? JpegDecoding::Decoded : JpegDecoding::LeftToQt;
}

} // namespace verimetra
