// SPDX-FileCopyrightText: the Mossgarden authors
// SPDX-License-Identifier: MIT
// A voice built on the reverb, which declares none of the voice labels.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Voice.h"
#include "mydsp.h"

namespace {

TEST(ReverbVoice, HasNoVoiceControlsAndIgnoresEveryWriteToThem)
{
    auto voice = std::make_unique<Voice>(44100);
    ASSERT_EQ(voice->fUITable.size(), 3u);
    const int indices[] = {voice->fFreqIndex, voice->fGainIndex, voice->fGateIndex, voice->fPrevFreqIndex,
                           voice->fPitchBendIndex};
    for (int index : indices) EXPECT_EQ(index, -1);

    const mydsp& d = voice->fVoiceDSP;
    EXPECT_EQ(voice->fUITable[0]->zone(), &d.fBypass);
    EXPECT_EQ(voice->fUITable[1]->zone(), &d.fRes);
    EXPECT_EQ(voice->fUITable[2]->zone(), &d.fWet);
    // Prepared before declaring: the zones hold their initial values.
    EXPECT_EQ(d.fBypass, 0.0f);
    EXPECT_EQ(d.fRes, 0.5f);
    EXPECT_EQ(d.fWet, 0.0f);

    std::vector<unsigned char> before(sizeof(mydsp));
    std::memcpy(before.data(), &d, sizeof(mydsp));
    for (int index : indices) voice->setControl(index, 1.0f);
    EXPECT_EQ(std::memcmp(before.data(), &d, sizeof(mydsp)), 0);

    voice->setControl(1, 0.75f);
    EXPECT_EQ(d.fRes, 0.75f);
}

}  // namespace
