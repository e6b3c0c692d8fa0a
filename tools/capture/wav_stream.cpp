// WAV: a RIFF header with one "fmt " and one "data" chunk, samples little-endian.
#include "tools/capture/wav_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/recording/recording.h"

namespace {

constexpr int kHeaderBytes = 44;
constexpr int kBytesPerSample = 2;
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - (kHeaderBytes - 8);  // the RIFF size field is 32-bit
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;  // both sizes, in a stream that cannot go back to them

void PutLittleEndian(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void MakeHeader(uint8_t* header, uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    PutLittleEndian(header + 4, dataBytes == kUnknownLength ? kUnknownLength : dataBytes + kHeaderBytes - 8, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    PutLittleEndian(header + 16, 16, 4);  // the format chunk's size
    PutLittleEndian(header + 20, 1, 2);   // PCM
    PutLittleEndian(header + 22, 1, 2);   // mono
    PutLittleEndian(header + 24, recording::kSampleRate, 4);
    PutLittleEndian(header + 28, recording::kSampleRate * kBytesPerSample, 4);
    PutLittleEndian(header + 32, kBytesPerSample, 2);
    PutLittleEndian(header + 34, 16, 2);  // bits per sample
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian(header + 40, dataBytes, 4);
}

}  // namespace

bool WavStream::Open(const OutputTarget& target, std::string* error) {
    if (!file_.Open(target, error)) return false;
    // A device that seeks (/dev/null does) starts where it is, which is byte 0 of what we write.
    seekable_ = !file_.InPlace() || lseek(fileno(file_.Stream()), 0, SEEK_CUR) == 0;
    uint8_t header[kHeaderBytes];
    MakeHeader(header, seekable_ ? 0 : kUnknownLength);
    if (std::fwrite(header, 1, kHeaderBytes, file_.Stream()) != kHeaderBytes) return Failed(error);
    return true;
}

bool WavStream::Write(const int16_t* samples, int count, std::string* error) {
    uint8_t bytes[4096];
    for (int done = 0; done < count;) {
        const int chunk = count - done < static_cast<int>(sizeof bytes / kBytesPerSample) ? count - done
                                                                                       : static_cast<int>(sizeof bytes / kBytesPerSample);
        for (int i = 0; i < chunk; ++i)
            PutLittleEndian(bytes + kBytesPerSample * i, static_cast<uint16_t>(samples[done + i]), kBytesPerSample);
        if (std::fwrite(bytes, kBytesPerSample, static_cast<size_t>(chunk), file_.Stream()) != static_cast<size_t>(chunk))
            return Failed(error);
        done += chunk;
    }
    dataBytes_ += static_cast<uint64_t>(count) * kBytesPerSample;
    if (dataBytes_ > kMaxDataBytes) {
        *error = "cannot write " + file_.Name() + ": the sound is too long for a WAV file";
        return false;
    }
    return true;
}

bool WavStream::Finish(std::string* error) {
    if (!seekable_) return file_.Close(error);
    uint8_t header[kHeaderBytes];
    MakeHeader(header, static_cast<uint32_t>(dataBytes_));
    errno = 0;
    if (std::fseek(file_.Stream(), 0, SEEK_SET) != 0 || std::fwrite(header, 1, kHeaderBytes, file_.Stream()) != kHeaderBytes)
        return Failed(error);
    return file_.Close(error);
}

bool WavStream::Failed(std::string* error) {
    *error = file_.Failure();
    return false;
}
