#pragma once

#include <FreeImage.h>

#include <memory>
#include <utility>

namespace vendrel {

// Owners of FreeImage handles, taken the moment a handle exists.

struct FreeImageBitmapDeleter
{
    void operator()(FIBITMAP* bitmap) const
    {
        if (bitmap) FreeImage_Unload(bitmap);
    }
};
using FreeImageBitmap = std::unique_ptr<FIBITMAP, FreeImageBitmapDeleter>;

struct FreeImageMemoryDeleter
{
    void operator()(FIMEMORY* memory) const
    {
        if (memory) FreeImage_CloseMemory(memory);
    }
};
// A memory stream; one opened over caller bytes does not own those bytes.
using FreeImageMemory = std::unique_ptr<FIMEMORY, FreeImageMemoryDeleter>;

// A multi-page bitmap opened for reading. Pages are locked one at a time
// through LockedPage, which must not outlive it.
class MultiPageBitmap
{
public:
    MultiPageBitmap() = default;
    explicit MultiPageBitmap(FIMULTIBITMAP* handle) : m_handle(handle) {}
    ~MultiPageBitmap() { close(); }
    MultiPageBitmap(MultiPageBitmap&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    MultiPageBitmap& operator=(MultiPageBitmap&& other) noexcept
    {
        if (this != &other) {
            close();
            m_handle = std::exchange(other.m_handle, nullptr);
        }
        return *this;
    }
    MultiPageBitmap(const MultiPageBitmap&) = delete;
    MultiPageBitmap& operator=(const MultiPageBitmap&) = delete;

    FIMULTIBITMAP* get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    int pageCount() const { return m_handle ? FreeImage_GetPageCount(m_handle) : 0; }

private:
    void close()
    {
        if (m_handle) FreeImage_CloseMultiBitmap(m_handle, 0);
        m_handle = nullptr;
    }
    FIMULTIBITMAP* m_handle = nullptr;
};

// One locked page of a MultiPageBitmap, unlocked (unchanged) on destruction.
class LockedPage
{
public:
    LockedPage(const MultiPageBitmap& owner, int page)
        : m_owner(owner.get()), m_page(m_owner ? FreeImage_LockPage(m_owner, page) : nullptr)
    {
    }
    ~LockedPage()
    {
        if (m_page) FreeImage_UnlockPage(m_owner, m_page, FALSE);
    }
    LockedPage(const LockedPage&) = delete;
    LockedPage& operator=(const LockedPage&) = delete;

    FIBITMAP* get() const { return m_page; }
    explicit operator bool() const { return m_page != nullptr; }

private:
    FIMULTIBITMAP* m_owner;
    FIBITMAP* m_page;
};

} // namespace vendrel
