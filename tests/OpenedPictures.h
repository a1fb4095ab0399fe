#pragma once
// Picture files opened as the pair session opens a side: the helpers give
// the 24-bit picture a source holds, so a test can look at what a file
// gives without a session around it.
#include <string>

#include "engine/PairSession.h"
#include "engine/PictureFormats.h"
#include "platform/Bitmap.h"

namespace pairlume::tests {

// The picture of View of File; Picture changes only when the file opens.
inline void LoadImageFile(const std::string& File, TBitmap& Picture, TFileView View = TFileView::Left,
                          TSourceMetadata* Metadata = nullptr)
{
    const TSource Source = OpenSource(File, View);
    Picture.Assign(Source->Picture());
    if (Metadata)
        *Metadata = Source->Metadata();
}

// Both views of a stereo file; neither picture changes unless both open.
inline void LoadStereoFile(const std::string& File, TBitmap& Left, TBitmap& Right,
                           TSourceMetadata* LeftMetadata = nullptr, TSourceMetadata* RightMetadata = nullptr)
{
    TSource L, R;
    OpenStereoPair(File, {}, L, R);
    Left.Assign(L->Picture());
    Right.Assign(R->Picture());
    if (LeftMetadata)
        *LeftMetadata = L->Metadata();
    if (RightMetadata)
        *RightMetadata = R->Metadata();
}

// Both views of one picture holding them, cut as Layout says.
inline void LoadSplitPicture(const std::string& File, TSplitLayout Layout, TBitmap& Left, TBitmap& Right,
                             TSourceMetadata* LeftMetadata = nullptr, TSourceMetadata* RightMetadata = nullptr)
{
    TSource L, R;
    OpenSplitPicture(File, Layout, L, R);
    Left.Assign(L->Picture());
    Right.Assign(R->Picture());
    if (LeftMetadata)
        *LeftMetadata = L->Metadata();
    if (RightMetadata)
        *RightMetadata = R->Metadata();
}

// The whole picture of a session's side (decoded where it is still kept).
inline const TBitmap& SidePicture(const TPairSession& Session, TPairSide Side)
{
    static const TBitmap None;
    TPictureSource* Source = Session.Source(Side);
    return Source ? Source->Picture() : None;
}

// A picture the window shows, drawn into by a test of the view itself (the
// session makes it again at its next composition).
inline TBitmap& Writable(const TBitmap& Picture)
{
    return const_cast<TBitmap&>(Picture);
}

// A side's picture changed behind the session's back: only a stage made
// again from the picture shows the change, so a test sees which are.
inline TBitmap& PictureBehindTheBack(const TPairSession& Session, TPairSide Side)
{
    return const_cast<TBitmap&>(SidePicture(Session, Side));
}

// A picture a test draws, put on a session's side as if pasted; an empty
// one leaves the side without a picture.
template <class F>
void PutPicture(TPairSession& Session, TPairSide Side, F&& Draw)
{
    TBitmap Picture;
    Draw(Picture);
    Session.SetPicture(Side, Picture, Side == TPairSide::Left ? "left.bmp" : "right.bmp");
}

} // namespace pairlume::tests
