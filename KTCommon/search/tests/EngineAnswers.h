// Test helper: a multi-dictionary search whose engine answers (card present,
// card first, the user-dictionary list) are set by the test instead of the
// engine root.
#pragma once

#include "platform/types.h"

#include <vector>

template <class TSearch> class CEngineAnswers : public TSearch {
public:
    using TSearch::TSearch;
    std::vector<WORD> users;
    int card = 1, cardFirst = 0;

protected:
    const WORD* GetAllUserDictList(int& count) override {
        m_List = users;
        m_List.push_back(0xFFFF);
        count = static_cast<int>(users.size());
        return m_List.data();
    }
    int ExistSDCard() override { return card; }
    int IsCardFirst() override { return cardFirst; }

private:
    std::vector<WORD> m_List;
};
