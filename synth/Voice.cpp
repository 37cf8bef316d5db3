#include "Voice.h"

Voice::Voice(int sampleRate) : vstUI(), fVoiceDSP()
{
    fVoiceDSP.prepare(sampleRate);
    fVoiceDSP.declareControls(this);
}

Voice::~Voice() = default;

void Voice::setControl(int index, float value)
{
    if (index < 0 || index >= static_cast<int>(fUITable.size())) return;
    fUITable[index]->setPlain(value);
}
