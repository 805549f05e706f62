// The wireframe where the dialect has no polygon modes (WebGL2): a draw in
// wireframe fill mode becomes a line list of its triangles' edges, made once
// for each index buffer's contents and range and kept until the buffer is
// rewritten or destroyed. The draw keeps every other state it was recorded
// with, so the fill mode reaches it as where polygon modes exist. The edges
// come from the indices as last uploaded, which this side keeps a copy of
// for every index buffer.

#include "platform/gl/GlContext.h"
#include "platform/gl/LineLists.h"

namespace platform::gl
{
namespace
{

std::atomic<int> g_iLineListsMade{0};

gl::IndexCopy* CopyOf(GlContext* pGl, unsigned uName)
{
    for (gl::IndexCopy& copy : pGl->wireframe.copies)
        if (copy.uName == uName)
            return &copy;
    return nullptr;
}

void Forget(GlContext* pGl, gl::LineList& list)
{
    if (list.uName != 0)
        gl::DestroyBufferName(pGl, list.uName);
    list = gl::LineList{};
}

// The line list of a draw, made when none is kept for its indices' current
// contents and range. The contents are told by the uploads that changed them:
// the water unlocks its indices every frame only to read them, which must not
// remake their lines.
const gl::LineList& LinesOf(GlContext* pGl, const gl::DrawCall& call)
{
    const gl::IndexCopy* pIndices = call.bIndexed ? CopyOf(pGl, call.uIndexBuffer) : nullptr;
    const unsigned uSource = pIndices != nullptr ? pIndices->uName : 0;
    const unsigned iUploads = pIndices != nullptr ? pIndices->iUploads : 0;
    gl::Wireframe& wireframe = pGl->wireframe;
    gl::LineList* pFree = nullptr;
    for (gl::LineList& list : wireframe.aLists)
    {
        if (list.uName != 0 && list.uSource == uSource && list.eType == call.eType &&
            list.iFirst == call.iFirst && list.iCount == call.iCount)
        {
            if (list.iSourceUploads == iUploads)
                return list;
            pFree = &list; // the same range of rewritten indices: made again in place
            break;
        }
        if (list.uName == 0 && pFree == nullptr)
            pFree = &list;
    }
    if (pFree == nullptr)
    {
        pFree = &wireframe.aLists[wireframe.iNext];
        wireframe.iNext = (wireframe.iNext + 1) % gl::kMaxLineLists;
    }
    gl::LineList& list = *pFree;
    const UINT iIndices = LineIndexCount(call.eType, call.iCount);
    if (list.uName == 0 || list.iIndices < iIndices)
    {
        Forget(pGl, list);
        list.uName = gl::MakeBufferName(pGl, iIndices * sizeof(WORD), true);
    }
    wireframe.scratch.resize(iIndices);
    const WORD* pFrom = pIndices != nullptr
                            ? reinterpret_cast<const WORD*>(pIndices->bytes.data()) + call.iFirst
                            : nullptr;
    WriteTriangleEdges(call.eType, pFrom, call.iFirst, call.iCount, wireframe.scratch.data());
    gl::FillBufferName(pGl, list.uName, reinterpret_cast<const BYTE*>(wireframe.scratch.data()),
                       iIndices * sizeof(WORD));
    ++g_iLineListsMade;
    list.uSource = uSource;
    list.iSourceUploads = iUploads;
    list.eType = call.eType;
    list.iFirst = call.iFirst;
    list.iCount = call.iCount;
    list.iIndices = iIndices;
    return list;
}

} // namespace

void KeepIndexCopy(GlContext* pGl, unsigned uName, UINT iLength)
{
    IndexCopy& copy = pGl->wireframe.copies.emplace_back();
    copy.uName = uName;
    // Room for every upload to come, so that none allocates.
    copy.bytes.reserve(iLength);
}

void NoteUpload(GlContext* pGl, unsigned uName, const BYTE* pBytes, UINT iLength)
{
    if (IndexCopy* pCopy = CopyOf(pGl, uName))
    {
        pCopy->bytes.assign(pBytes, pBytes + iLength);
        ++pCopy->iUploads;
    }
}

void ForgetWireframeOf(GlContext* pGl, unsigned uName)
{
    for (LineList& list : pGl->wireframe.aLists)
        if (list.uName != 0 && list.uSource == uName)
            Forget(pGl, list);
    std::vector<IndexCopy>& copies = pGl->wireframe.copies;
    for (std::size_t i = 0; i < copies.size(); ++i)
        if (copies[i].uName == uName)
        {
            copies.erase(copies.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
}

void DestroyWireframe(GlContext* pGl)
{
    for (LineList& list : pGl->wireframe.aLists)
        Forget(pGl, list);
}

void AsLineList(GlContext* pGl, DrawCall* pCall)
{
    const LineList& lines = LinesOf(pGl, *pCall);
    // The edges name vertices as the draw did: through the base vertex when
    // indexed, from the stream's start when not.
    pCall->iBaseVertex = pCall->bIndexed ? pCall->iBaseVertex : 0;
    pCall->eType = D3DPT_LINELIST;
    pCall->bIndexed = true;
    pCall->uIndexBuffer = lines.uName;
    pCall->iFirst = 0;
    pCall->iCount = lines.iIndices;
}

int LineListsMade()
{
    return g_iLineListsMade;
}

} // namespace platform::gl
