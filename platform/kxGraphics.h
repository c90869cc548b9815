#pragma once
/// \file
/// TBitmap: a picture that components publish as a property (a menu item's Bitmap).

#include "kxPersistent.h"

#include <QImage>

#include <functional>
#include <memory>

namespace kx {

/// A picture held by value: copying one bitmap into another copies the picture, so later changes
/// of either leave the other as it was. In designed contents a picture is written as its encoded
/// file bytes (PNG, BMP, ...): Bitmap.Data = {89504E47...}.
class KXPLATFORM_EXPORT TBitmap : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(QByteArray Data READ Data WRITE SetData)
public:
    TBitmap() = default;
    ~TBitmap() override;

    /// Whether the bitmap holds no picture.
    bool Empty() const { return !m_picture; }
    /// Width of the picture in pixels; 0 when empty.
    int Width() const { return m_width; }
    /// Height of the picture in pixels; 0 when empty.
    int Height() const { return m_height; }
    /// The picture (a null image when empty).
    const QImage &Image() const;
    /// Replaces the picture (a null image empties the bitmap) and raises OnChange.
    void SetImage(const QImage &image);
    /// Drops the picture and raises OnChange.
    void Clear();
    /// The picture encoded as PNG; empty when there is none.
    QByteArray Data() const;
    /// Decodes a picture from file bytes of any format Qt reads; empty bytes clear the bitmap.
    /// Raises EConvertError "Bitmap image is not valid" for bytes that are not a picture.
    void SetData(const QByteArray &bytes);
    /// Reads a picture file; EConvertError when it cannot be read as a picture.
    void LoadFromFile(const QString &fileName);

    /// Raised after the picture changed.
    std::function<void(TBitmap *Sender)> OnChange;

protected:
    void AssignTo(TPersistent *dest) override;

private:
    void Hold(std::shared_ptr<const QImage> picture);

    // The picture, shared with the bitmaps it was assigned to and never changed in place: each
    // bitmap still owns its picture, since changing one replaces what it holds. The platform
    // does not link Qt Gui; what touches the picture itself runs in its Qt Gui helper.
    std::shared_ptr<const QImage> m_picture;
    int m_width = 0;
    int m_height = 0;
};

} // namespace kx
