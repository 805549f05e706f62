#pragma once
// Names each row of a parameterised test by the row's own szName, so a
// failing row prints its name, not its bytes:
//     INSTANTIATE_TEST_SUITE_P(Endings, ShutdownE2e, ::testing::ValuesIn(kRows), RowName());

#include <string>

struct RowName
{
    template <class Info> std::string operator()(const Info& info) const
    {
        return info.param.szName;
    }
};
