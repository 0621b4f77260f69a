/*
 * Turns an RGB pixel buffer into a complete PNG byte stream. EncodeRgb checks the size, then
 * writes the signature and an IHDR chunk. It filters every row with FilteredRows and compresses
 * the result as a single fixed-Huffman deflate block (Deflate via BitWriter, PutSymbol and
 * PutRepeat). It wraps that block in a zlib header and an Adler-32 trailer as IDAT, then ends with
 * IEND. PutChunk frames each chunk with its length and a CRC-32 computed over the type and the
 * data. The CRC table is built once, on first use, and shared by all later calls.
 */
#include "png_writer.h"

#include <array>
#include <cstdlib>
#include <stdexcept>

namespace png {

namespace {

const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            // Each table entry is its byte index put through eight shift steps of the CRC-32
            // polynomial that PNG uses, so Crc32 can then handle a whole byte per lookup.
            for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void PutBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5],
              const std::vector<std::uint8_t>& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    // The CRC covers the type and the data but not the length, so its range starts after the
    // length field.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutBigEndian(out, Crc32(out.data() + start, out.size() - start));
}

// Deflate's bits, least significant first; Huffman codes go in from their
// most significant bit.
class BitWriter {
  public:
    void Bits(std::uint32_t value, int count) {
        // Bits puts the lowest bit first, as deflate wants for header fields and extra bits. Code
        // below puts the highest bit first, so Code(0b110, 3) emits 1, 1, 0.
        for (int i = 0; i < count; ++i) Bit((value >> i) & 1);
    }
    void Code(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) Bit((code >> i) & 1);
    }
    std::vector<std::uint8_t> Finish() {
        // A partly filled byte is flushed with its unused high bits zero. The writer is left empty
        // afterwards.
        if (used_ > 0) bytes_.push_back(current_);
        used_ = 0;
        current_ = 0;
        return std::move(bytes_);
    }

  private:
    void Bit(std::uint32_t bit) {
        // Each new bit takes the next higher position in the current byte; after eight bits the
        // byte is stored.
        current_ = static_cast<std::uint8_t>(current_ | (bit << used_));
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// The fixed literal/length code of deflate (RFC 1951, 3.2.6).
void PutSymbol(BitWriter& bits, int symbol) {
    // Symbols 0–143 get 8-bit codes from 0x30, 144–255 get 9 bits from 0x190, 256–279 get 7 bits
    // from 0, and 280 upwards get 8 bits from 0xC0. Byte 65 becomes 0x71 in 8 bits.
    if (symbol < 144)
        bits.Code(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.Code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits.Code(symbol - 256, 7);
    else
        bits.Code(0xC0 + symbol - 280, 8);
}

constexpr int kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                 31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr int kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// A copy of the byte before, length times (3 to 258): distance 1.
void PutRepeat(BitWriter& bits, int length) {
    int code = 28;
    while (kLengthBase[code] > length) --code;
    PutSymbol(bits, 257 + code);
    bits.Bits(static_cast<std::uint32_t>(length - kLengthBase[code]), kLengthExtra[code]);
    bits.Code(0, 5);  // distance code 0: distance 1, no extra bits
}

// One final block with the fixed codes: literals, and runs of one byte as
// copies of the byte before.
std::vector<std::uint8_t> Deflate(const std::vector<std::uint8_t>& data) {
    BitWriter bits;
    // This is the block header: the final-block flag, then block type 1 written as the value 1 in
    // two bits.
    bits.Bits(1, 1);  // final block
    bits.Bits(1, 2);  // fixed Huffman codes
    std::size_t i = 0;
    while (i < data.size()) {
        PutSymbol(bits, data[i]);
        std::size_t run = 0;
        while (i + 1 + run < data.size() && data[i + 1 + run] == data[i]) ++run;
        ++i;
        while (run >= 3) {
            // A last piece of 1 or 2 bytes would be too short for a copy.
            int length = static_cast<int>(run > 258 ? 258 : run);
            // Example: a run of 260 would leave 2 after 258, so 257 is copied and the 3 left make
            // a second copy. A run of 259 becomes 256 then 3.
            if (run > 258 && run - 258 < 3) length = static_cast<int>(run - 3);
            PutRepeat(bits, length);
            run -= static_cast<std::size_t>(length);
            i += static_cast<std::size_t>(length);
        }
        // A remainder of 1 or 2 bytes goes out as literals, moving i past them.
        for (; run > 0; --run, ++i) PutSymbol(bits, data[i]);
    }
    PutSymbol(bits, 256);  // end of block
    return bits.Finish();
}

std::uint8_t Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    // Ties go to a, then b, then c. For a=10, b=20, c=10: p=20, pa=10, pb=0, pc=10, so b is
    // chosen.
    return static_cast<std::uint8_t>(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}

// Each row with the filter whose bytes are smallest (as signed values),
// the usual choice of PNG encoders.
std::vector<std::uint8_t> FilteredRows(int width, int height,
                                       const std::vector<std::uint8_t>& rgb) {
    const std::size_t stride = static_cast<std::size_t>(width) * 3;
    std::vector<std::uint8_t> out;
    out.reserve((stride + 1) * static_cast<std::size_t>(height));
    std::vector<std::uint8_t> candidate(stride);
    std::vector<std::uint8_t> best(stride);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = rgb.data() + stride * static_cast<std::size_t>(y);
        // The first row has no row above, so b and c count as zero. In the first pixel of any row,
        // a and c are zero too (x < 3).
        const std::uint8_t* above = y > 0 ? row - stride : nullptr;
        long bestCost = -1;
        int bestFilter = 0;
        for (int filter = 0; filter < 5; ++filter) {
            long cost = 0;
            for (std::size_t x = 0; x < stride; ++x) {
                const int a = x >= 3 ? row[x - 3] : 0;
                const int b = above != nullptr ? above[x] : 0;
                const int c = x >= 3 && above != nullptr ? above[x - 3] : 0;
                int predicted = 0;
                switch (filter) {
                    case 1:
                        predicted = a;
                        break;
                    case 2:
                        predicted = b;
                        break;
                    case 3:
                        // Integer division floors, since a+b is never negative.
                        predicted = (a + b) / 2;
                        break;
                    case 4:
                        predicted = Paeth(a, b, c);
                        break;
                    default:
                        break;
                }
                // Differences wrap modulo 256. The cost adds each byte's size as a signed value,
                // so 255 counts as 1 and 128 counts as 128.
                const auto value = static_cast<std::uint8_t>(row[x] - predicted);
                candidate[x] = value;
                cost += value < 128 ? value : 256 - value;
            }
            // A tie keeps the earlier filter, so filter 0 wins equal costs. The swap keeps the
            // best bytes without copying, and the next pass overwrites candidate completely.
            if (bestCost < 0 || cost < bestCost) {
                bestCost = cost;
                bestFilter = filter;
                best.swap(candidate);
            }
        }
        // Each row is stored as its filter type byte followed by the filtered bytes: stride+1
        // bytes per row.
        out.push_back(static_cast<std::uint8_t>(bestFilter));
        out.insert(out.end(), best.begin(), best.end());
    }
    return out;
}

}  // namespace

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc) {
    const auto& table = CrcTable();
    // The inversion on entry and on return lets a caller continue a checksum by passing the
    // previous result as crc; the default 0 starts a new one.
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint32_t Adler32(const std::uint8_t* data, std::size_t size, std::uint32_t adler) {
    std::uint32_t a = adler & 0xFFFF;
    std::uint32_t b = adler >> 16;
    for (std::size_t i = 0; i < size; ++i) {
        // The default adler of 1 starts with a=1 and b=0. Reducing on every byte keeps both sums
        // below 65521, so they cannot overflow.
        a = (a + data[i]) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

std::vector<std::uint8_t> EncodeRgb(int width, int height, const std::vector<std::uint8_t>& rgb) {
    // The buffer must hold exactly width × height × 3 bytes: a 2×2 image needs 12.
    if (width <= 0 || height <= 0 ||
        rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3)
        throw std::invalid_argument("png::EncodeRgb: size and pixels do not agree");
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

    std::vector<std::uint8_t> header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive, no interlace
    PutChunk(out, "IHDR", header);

    const std::vector<std::uint8_t> raw = FilteredRows(width, height, rgb);
    // The Adler-32 below is taken over the filtered, uncompressed bytes, not over the deflate
    // output.
    std::vector<std::uint8_t> zlib{0x78, 0x01};  // deflate, 32 KiB window, check bits
    const std::vector<std::uint8_t> deflated = Deflate(raw);
    zlib.insert(zlib.end(), deflated.begin(), deflated.end());
    PutBigEndian(zlib, Adler32(raw.data(), raw.size()));
    PutChunk(out, "IDAT", zlib);

    // IEND carries no data, only its length, type and CRC.
    PutChunk(out, "IEND", {});
    return out;
}

}  // namespace png
