/*
 * Encrypts the bytes of a finished Office package under a password and packs the result, in
 * memory, as an OLE compound file. The package is encrypted with a random key; the password serves
 * to encrypt that key and a verifier, by way of a slow salted hash. An HMAC is taken over the
 * whole encrypted package, so that has to be complete first. The salts and encrypted values go
 * into an XML description, stored as a stream beside the package and a few small streams that name
 * the transform used.
 */
#include "platform/office/AgileEncryption.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <QtEndian>

#include <array>
#include <memory>

namespace vendrel::office {

namespace {

// Shared by the failures reported here, so only the text tells them apart.
constexpr int kEncryptionError = 1005;
// Also written into the XML as spinCount, so that a reader repeats as many rounds as were run
// here.
constexpr int SpinCount = 100000;
constexpr int SaltSize = 16;
constexpr int BlockSize = 16;
constexpr int KeyBytes = 32; // AES-256
constexpr int HashSize = 64; // SHA-512
// A multiple of the 16-byte cipher block, so only the last segment of a package can need padding.
constexpr int SegmentSize = 4096;

// The block keys of the format, one per use of the password hash and of the
// key-data salt.
constexpr std::array<unsigned char, 8> VerifierInputBlock = {0xfe, 0xa7, 0xd2, 0x76, 0x3b, 0x4b, 0x9e, 0x79};
constexpr std::array<unsigned char, 8> VerifierHashBlock = {0xd7, 0xaa, 0x0f, 0x6d, 0x30, 0x61, 0x34, 0x4e};
constexpr std::array<unsigned char, 8> KeyValueBlock = {0x14, 0x6e, 0x0b, 0xe7, 0xab, 0xac, 0xd0, 0xd6};
constexpr std::array<unsigned char, 8> HmacKeyBlock = {0x5f, 0xb2, 0xad, 0x01, 0x0c, 0xb9, 0xe1, 0xf6};
constexpr std::array<unsigned char, 8> HmacValueBlock = {0xa0, 0x67, 0x7f, 0x02, 0xb2, 0x2c, 0x84, 0x33};

Error encryptionError(const QString& why)
{
    return Error(kEncryptionError, QStringLiteral("Cannot encrypt the workbook: ") + why);
}

QByteArray blockBytes(const std::array<unsigned char, 8>& block)
{
    return QByteArray(reinterpret_cast<const char*>(block.data()), qsizetype(block.size()));
}

// Fixes the byte order whatever the host's is: 1 becomes 01 00 00 00.
QByteArray littleEndian32(quint32 v)
{
    QByteArray out(4, Qt::Uninitialized);
    qToLittleEndian(v, out.data());
    return out;
}

QByteArray sha512(const QByteArray& data)
{
    QByteArray out(HashSize, Qt::Uninitialized);
    unsigned int size = 0;
    if (EVP_Digest(data.constData(), size_t(data.size()), reinterpret_cast<unsigned char*>(out.data()), &size,
                   EVP_sha512(), nullptr) != 1)
        return {};
    return out;
}

// Gives nullopt instead of a buffer with undefined content, since the bytes become salts and keys.
std::optional<QByteArray> randomBytes(int count)
{
    QByteArray out(count, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char*>(out.data()), count) != 1) return std::nullopt;
    return out;
}

// A value padded with zeros to a whole number of cipher blocks.
QByteArray padToBlock(QByteArray data)
{
    // A whole multiple is left alone: 32 bytes stay 32, while 1809 bytes get 15 zeros and become
    // 1824. Nothing marks the added zeros, so a reader has to learn the true length elsewhere.
    const qsizetype rest = data.size() % BlockSize;
    if (rest != 0) data.append(QByteArray(BlockSize - rest, '\0'));
    return data;
}

// A key or initialisation vector cut or padded (with 0x36, as the format
// says) to `size` bytes.
QByteArray fitted(QByteArray value, int size)
{
    // A full 64-byte digest takes this branch: it is cut to 16 bytes for a vector or to 32 for a
    // key.
    if (value.size() > size) return value.left(size);
    if (value.size() < size) value.append(QByteArray(size - value.size(), '\x36'));
    return value;
}

struct CipherContextDeleter
{
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

// Encrypts one value on its own, with a fresh context and no state carried over between calls. The
// key has to hold 32 bytes and the vector 16, because OpenSSL reads that many through the bare
// pointers without knowing their lengths.
std::optional<QByteArray> aesCbc(const QByteArray& key, const QByteArray& iv, const QByteArray& plain)
{
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return std::nullopt;
    const QByteArray input = padToBlock(plain);
    if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.constData()),
                           reinterpret_cast<const unsigned char*>(iv.constData())) != 1)
        return std::nullopt;
    // The input is whole blocks already. With OpenSSL's own padding left on, a further block would
    // be added and a 4096-byte segment would come out as 4112 bytes.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    // Has room for one block more than the input and is cut to the count really written below.
    QByteArray out(input.size() + BlockSize, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &written,
                          reinterpret_cast<const unsigned char*>(input.constData()), int(input.size())) != 1)
        return std::nullopt;
    if (EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + written, &last) != 1)
        return std::nullopt;
    out.truncate(written + last);
    return out;
}

// The password hash after the rounds of derivation.
QByteArray passwordHash(const QString& password, const QByteArray& salt)
{
    // The password follows the salt as UTF-16LE, without length or terminator: "ab" adds the bytes
    // 61 00 62 00.
    QByteArray utf16le;
    utf16le.reserve(password.size() * 2);
    for (QChar c : password) {
        utf16le.append(char(c.unicode() & 0xff));
        utf16le.append(char(c.unicode() >> 8));
    }
    QByteArray hash = sha512(salt + utf16le);
    // One 68-byte buffer serves all rounds: the round number, counted from 0, in the first four
    // bytes and the previous hash in the other 64. A reader has to repeat exactly this layout to
    // reach the same hash.
    QByteArray round(4 + HashSize, Qt::Uninitialized);
    for (int i = 0; i < SpinCount; ++i) {
        qToLittleEndian(quint32(i), round.data());
        std::copy(hash.cbegin(), hash.cend(), round.begin() + 4);
        hash = sha512(round);
    }
    return hash;
}

// UNICODE-LP-P4: byte length, UTF-16LE characters, padded to four bytes.
QByteArray lengthPrefixedUnicode(const QString& text)
{
    // The length field counts the bytes of the characters, but neither itself nor the padding: 25
    // characters give a field of 50, then 50 bytes, then two zeros to reach 56 in all.
    QByteArray chars;
    for (QChar c : text) {
        chars.append(char(c.unicode() & 0xff));
        chars.append(char(c.unicode() >> 8));
    }
    QByteArray out = littleEndian32(quint32(chars.size())) + chars;
    while (out.size() % 4 != 0)
        out.append('\0');
    return out;
}

QByteArray versionTriple()
{
    // Reader, updater and writer version, each 1.0 (major and minor as 16-bit values).
    QByteArray out;
    for (int i = 0; i < 3; ++i)
        out.append(QByteArray::fromHex("01000000"));
    return out;
}

QByteArray dataSpaceVersion()
{
    return lengthPrefixedUnicode(QStringLiteral("Microsoft.Container.DataSpaces")) + versionTriple();
}

QByteArray dataSpaceMap()
{
    // Ties the stream EncryptedPackage to a data space by name; compoundFile() stores the
    // definition under that same name in DataSpaceInfo. The length written before the entry counts
    // its own four bytes: 8 for the two numbers, 36 and 56 for the names make 100, so 104 is
    // written.
    const QByteArray entry = littleEndian32(1) + littleEndian32(0) +
                             lengthPrefixedUnicode(QStringLiteral("EncryptedPackage")) +
                             lengthPrefixedUnicode(QStringLiteral("StrongEncryptionDataSpace"));
    return littleEndian32(8) + littleEndian32(1) + littleEndian32(quint32(entry.size() + 4)) + entry;
}

// Names the transform of the data space. The text has to match the folder that compoundFile()
// creates under TransformInfo, or the reference leads nowhere.
QByteArray dataSpaceDefinition()
{
    return littleEndian32(8) + littleEndian32(1) +
           lengthPrefixedUnicode(QStringLiteral("StrongEncryptionTransform"));
}

QByteArray primaryTransform()
{
    // The 38 characters take 76 bytes and a 4-byte length, 80 in all with no padding, so the
    // header length below comes to 88.
    const QByteArray id = lengthPrefixedUnicode(QStringLiteral("{FF9A3F03-56EF-4613-BDD5-5A41C1D07246}"));
    // The header length counts itself, the transform type and the identifier.
    QByteArray out = littleEndian32(quint32(8 + id.size())) + littleEndian32(1) + id;
    out += lengthPrefixedUnicode(QStringLiteral("Microsoft.Container.EncryptionTransform"));
    out += versionTriple();
    // Encryption name (empty), block size, cipher mode, reserved.
    out += littleEndian32(0) + littleEndian32(0) + littleEndian32(0) + littleEndian32(4);
    return out;
}

QByteArray encryptionInfo(const QByteArray& keyDataSalt, const QByteArray& encryptedHmacKey,
                          const QByteArray& encryptedHmacValue, const QByteArray& passwordSalt,
                          const QByteArray& encryptedVerifierInput, const QByteArray& encryptedVerifierHash,
                          const QByteArray& encryptedKey)
{
    // Repeats SaltSize, BlockSize, KeyBytes and HashSize as text (the key size in bits), so a
    // change to one of those constants has to be made here as well.
    const QString common = QStringLiteral("saltSize=\"16\" blockSize=\"16\" keyBits=\"256\" hashSize=\"64\" "
                                          "cipherAlgorithm=\"AES\" cipherChaining=\"ChainingModeCBC\" "
                                          "hashAlgorithm=\"SHA512\"");
    // All values go in through a single arg() call, which fills both places of %1 and doesn't
    // search the inserted text for further markers. Base64 needs no escaping inside an XML
    // attribute.
    const QString xml =
        QStringLiteral(
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
            "<encryption xmlns=\"http://schemas.microsoft.com/office/2006/encryption\" "
            "xmlns:p=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\" "
            "xmlns:c=\"http://schemas.microsoft.com/office/2006/keyEncryptor/certificate\">"
            "<keyData %1 saltValue=\"%2\"/>"
            "<dataIntegrity encryptedHmacKey=\"%3\" encryptedHmacValue=\"%4\"/>"
            "<keyEncryptors><keyEncryptor "
            "uri=\"http://schemas.microsoft.com/office/2006/keyEncryptor/password\">"
            "<p:encryptedKey spinCount=\"%5\" %1 saltValue=\"%6\" encryptedVerifierHashInput=\"%7\" "
            "encryptedVerifierHashValue=\"%8\" encryptedKeyValue=\"%9\"/>"
            "</keyEncryptor></keyEncryptors></encryption>")
            .arg(common, QString::fromLatin1(keyDataSalt.toBase64()),
                 QString::fromLatin1(encryptedHmacKey.toBase64()),
                 QString::fromLatin1(encryptedHmacValue.toBase64()), QString::number(SpinCount),
                 QString::fromLatin1(passwordSalt.toBase64()),
                 QString::fromLatin1(encryptedVerifierInput.toBase64()),
                 QString::fromLatin1(encryptedVerifierHash.toBase64()),
                 QString::fromLatin1(encryptedKey.toBase64()));
    // Version 4.4 (agile) and the flags the format fixes for it.
    return QByteArray::fromHex("0400040040000000") + xml.toUtf8();
}

// Only drops the reference. Closing an output is a separate step, because its result tells whether
// the data was written.
struct GObjectDeleter
{
    void operator()(gpointer object) const
    {
        if (object) g_object_unref(object);
    }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectDeleter>;

// Writes one complete stream. The close stands left of && so that it also runs after a failed
// write.
bool addStream(GsfOutfile* folder, const char* name, const QByteArray& bytes)
{
    GObjectPtr<GsfOutput> child(gsf_outfile_new_child(folder, name, FALSE));
    if (!child) return false;
    const bool written = gsf_output_write(child.get(), size_t(bytes.size()),
                                          reinterpret_cast<const guint8*>(bytes.constData()));
    return gsf_output_close(child.get()) && written;
}

// The caller has to close the folder, after everything inside it.
GObjectPtr<GsfOutfile> addFolder(GsfOutfile* parent, const char* name)
{
    return GObjectPtr<GsfOutfile>(GSF_OUTFILE(gsf_outfile_new_child(parent, name, TRUE)));
}

// Builds the container: the two main streams in the root, then the DataSpaces folder whose streams
// lead from the package to its transform. `ok` gathers the results, and once it is false no
// further streams are added.
std::optional<QByteArray> compoundFile(const QByteArray& info, const QByteArray& package)
{
    // Declared outside the block below so that it outlives the root, which writes into it.
    GObjectPtr<GsfOutput> sink(gsf_output_memory_new());
    if (!sink) return std::nullopt;
    {
        GObjectPtr<GsfOutfile> root(gsf_outfile_msole_new(sink.get()));
        if (!root) return std::nullopt;
        bool ok = addStream(root.get(), "EncryptionInfo", info) &&
                  addStream(root.get(), "EncryptedPackage", package);
        {
            // The literal is split because a \x escape takes in all hex digits that follow, and
            // the D and a of the name are such digits.
            GObjectPtr<GsfOutfile> dataSpaces = addFolder(root.get(), "\x06"
                                                                      "DataSpaces");
            ok = ok && dataSpaces && addStream(dataSpaces.get(), "Version", dataSpaceVersion()) &&
                 addStream(dataSpaces.get(), "DataSpaceMap", dataSpaceMap());
            // Testing `ok` first also keeps a null dataSpaces from being used, as the step above
            // clears `ok` in that case.
            GObjectPtr<GsfOutfile> infoFolder = ok ? addFolder(dataSpaces.get(), "DataSpaceInfo") : nullptr;
            ok = ok && infoFolder &&
                 addStream(infoFolder.get(), "StrongEncryptionDataSpace", dataSpaceDefinition());
            if (infoFolder) ok = gsf_output_close(GSF_OUTPUT(infoFolder.get())) && ok;
            GObjectPtr<GsfOutfile> transforms = ok ? addFolder(dataSpaces.get(), "TransformInfo") : nullptr;
            GObjectPtr<GsfOutfile> transform =
                transforms ? addFolder(transforms.get(), "StrongEncryptionTransform") : nullptr;
            ok = ok && transform &&
                 addStream(transform.get(),
                           "\x06"
                           "Primary",
                           primaryTransform());
            // Folders are closed from the innermost outwards. Each close stands left of && so that
            // an opened folder is closed even after an earlier failure, and a failed close still
            // clears `ok`.
            if (transform) ok = gsf_output_close(GSF_OUTPUT(transform.get())) && ok;
            if (transforms) ok = gsf_output_close(GSF_OUTPUT(transforms.get())) && ok;
            if (dataSpaces) ok = gsf_output_close(GSF_OUTPUT(dataSpaces.get())) && ok;
        }
        // The root comes last, when its children are closed and released, and before the sink is
        // read.
        ok = gsf_output_close(GSF_OUTPUT(root.get())) && ok;
        if (!ok) return std::nullopt;
    }
    const gsf_off_t size = gsf_output_size(sink.get());
    const guint8* bytes = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(sink.get()));
    if (!bytes || size <= 0) return std::nullopt;
    // Copies the bytes, since the buffer belongs to the sink and goes when this function returns.
    return QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size));
}

} // namespace

// Looks at the first eight bytes only, so the head of a file is enough; fewer than eight give
// false.
bool isCompoundFile(const QByteArray& head)
{
    return head.startsWith(QByteArray::fromHex("D0CF11E0A1B11AE1"));
}

Result<QByteArray> encryptOfficePackage(const QByteArray& package, const QString& password)
{
    if (password.isEmpty()) return encryptionError(QStringLiteral("the password is empty"));
    // Space to tilde pass. Control characters, accented letters and the halves of a surrogate pair
    // are refused.
    for (QChar c : password) {
        if (c.unicode() > 0x7e || c.unicode() < 0x20)
            return encryptionError(
                QStringLiteral("the password may hold only ASCII letters, digits and signs"));
    }
    // Fresh values for each call, so the same package and password give different output every
    // time.
    const auto keyDataSalt = randomBytes(SaltSize);
    const auto passwordSalt = randomBytes(SaltSize);
    const auto secretKey = randomBytes(KeyBytes);
    const auto verifierInput = randomBytes(SaltSize);
    const auto hmacKey = randomBytes(HashSize);
    if (!keyDataSalt || !passwordSalt || !secretKey || !verifierInput || !hmacKey)
        return encryptionError(QStringLiteral("no random bytes"));

    // The package, 4096 bytes at a time, each piece with its own vector.
    QByteArray encryptedPackage;
    encryptedPackage.reserve(8 + package.size() + BlockSize);
    // The true size goes first, unencrypted, in eight bytes. It lets a reader cut off the zeros
    // that pad the last segment.
    QByteArray size(8, Qt::Uninitialized);
    qToLittleEndian(quint64(package.size()), size.data());
    encryptedPackage += size;
    // For 10001 bytes the pieces are 4096, 4096 and 1809, the last padded to 1824; with the size
    // field the stream has 10024 bytes. The vector comes from the salt and the segment number, so
    // a reader can decrypt any segment without those before it. An empty package leaves just the
    // size field.
    for (qsizetype offset = 0, segment = 0; offset < package.size(); offset += SegmentSize, ++segment) {
        const QByteArray iv = fitted(sha512(*keyDataSalt + littleEndian32(quint32(segment))), BlockSize);
        const auto piece = aesCbc(*secretKey, iv, package.mid(offset, SegmentSize));
        if (!piece) return encryptionError(QStringLiteral("the cipher failed"));
        encryptedPackage += *piece;
    }

    // Covers the size field and the encrypted segments, not the plain package, so a changed size
    // is noticed too.
    QByteArray hmacValue(HashSize, Qt::Uninitialized);
    unsigned int hmacSize = 0;
    if (!HMAC(EVP_sha512(), hmacKey->constData(), int(hmacKey->size()),
              reinterpret_cast<const unsigned char*>(encryptedPackage.constData()),
              size_t(encryptedPackage.size()), reinterpret_cast<unsigned char*>(hmacValue.data()), &hmacSize))
        return encryptionError(QStringLiteral("the integrity check failed"));
    // The HMAC key and value are encrypted with the package's key, not one made from the password.
    // The two block constants give them different vectors from the same salt.
    const auto encryptedHmacKey =
        aesCbc(*secretKey, fitted(sha512(*keyDataSalt + blockBytes(HmacKeyBlock)), BlockSize), *hmacKey);
    const auto encryptedHmacValue =
        aesCbc(*secretKey, fitted(sha512(*keyDataSalt + blockBytes(HmacValueBlock)), BlockSize), hmacValue);

    // The slow step, run once; the three keys below all start from this hash.
    const QByteArray hash = passwordHash(password, *passwordSalt);
    // Each block constant turns the same hash into a different key, so the three values below
    // don't share one although they share the vector.
    auto keyFor = [&](const std::array<unsigned char, 8>& block) {
        return fitted(sha512(hash + blockBytes(block)), KeyBytes);
    };
    // Lets a reader test a password: it decrypts both values, hashes the first and compares it
    // with the second. The salt serves as the vector directly, which works because SaltSize equals
    // BlockSize.
    const auto encryptedVerifierInput = aesCbc(keyFor(VerifierInputBlock), *passwordSalt, *verifierInput);
    const auto encryptedVerifierHash =
        aesCbc(keyFor(VerifierHashBlock), *passwordSalt, sha512(*verifierInput));
    // The only link between password and package: whoever recovers this value can decrypt the
    // segments.
    const auto encryptedKey = aesCbc(keyFor(KeyValueBlock), *passwordSalt, *secretKey);
    // The five results above are tested only here, so none may be dereferenced earlier.
    if (!encryptedHmacKey || !encryptedHmacValue || !encryptedVerifierInput || !encryptedVerifierHash ||
        !encryptedKey)
        return encryptionError(QStringLiteral("the cipher failed"));

    const QByteArray info =
        encryptionInfo(*keyDataSalt, *encryptedHmacKey, *encryptedHmacValue, *passwordSalt,
                       *encryptedVerifierInput, *encryptedVerifierHash, *encryptedKey);
    const auto file = compoundFile(info, encryptedPackage);
    if (!file) return encryptionError(QStringLiteral("the compound file could not be written"));
    return *file;
}

} // namespace vendrel::office
