#pragma once

#include <QString>

// Plays a wave file without waiting for its end; where the file is missing, the desktop's
// default alert sound.
class ISoundPlayer
{
public:
    virtual ~ISoundPlayer() = default;
    virtual void PlaySound(const QString &FileName) = 0;
};
