// The wireframe of a dialect without polygon modes: each triangle's edges.

#include <gtest/gtest.h>

#include <vector>

#include "platform/gl/LineLists.h"

namespace
{

TEST(LineLists, EveryTriangleGivesItsThreeEdges)
{
    // The list rows read from the start; the strip row starts three in and so sees 9, 8, 10, 11.
    const WORD aIndices[] = {7, 8, 9, 9, 8, 10, 11};
    struct
    {
        const char* szCase;
        D3DPRIMITIVETYPE eType;
        const WORD* pIndices;
        // iCount counts vertices, not triangles: a list of 5 holds one whole triangle. Without
        // indices, vertices are numbered from iFirst, so 4 and 3 give 4, 5, 6.
        UINT iFirst, iCount;
        // Two entries an edge, six a triangle. An edge shared by two triangles appears twice, once
        // for each.
        std::vector<WORD> expected;
    } const cases[] = {
        {"list, indexed",
         D3DPT_TRIANGLELIST,
         aIndices,
         0,
         6,
         {7, 8, 8, 9, 9, 7, 9, 8, 8, 10, 10, 9}},
        {"list, a partial triangle is dropped",
         D3DPT_TRIANGLELIST,
         aIndices,
         0,
         5,
         {7, 8, 8, 9, 9, 7}},
        {"list, consecutive from 4", D3DPT_TRIANGLELIST, nullptr, 4, 3, {4, 5, 5, 6, 6, 4}},
        {"strip, indexed",
         D3DPT_TRIANGLESTRIP,
         aIndices + 3,
         0,
         4,
         {9, 8, 8, 10, 10, 9, 8, 10, 10, 11, 11, 8}},
        {"strip, consecutive",
         D3DPT_TRIANGLESTRIP,
         nullptr,
         0,
         4,
         {0, 1, 1, 2, 2, 0, 1, 2, 2, 3, 3, 1}},
        {"strip of two vertices", D3DPT_TRIANGLESTRIP, nullptr, 0, 2, {}},
    };
    for (const auto& c : cases)
    {
        // Fatal, because the buffer below is sized from the expected list.
        ASSERT_EQ(platform::gl::LineIndexCount(c.eType, c.iCount), c.expected.size()) << c.szCase;
        // The extra last element is a guard value that must survive the write.
        std::vector<WORD> out(c.expected.size() + 1, 0xEEEE);
        platform::gl::WriteTriangleEdges(c.eType, c.pIndices, c.iFirst, c.iCount, out.data());
        EXPECT_EQ(std::vector<WORD>(out.begin(), out.end() - 1), c.expected) << c.szCase;
        EXPECT_EQ(out.back(), 0xEEEE) << c.szCase << ": wrote past its count";
    }
}

} // namespace
