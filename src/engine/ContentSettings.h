#pragma once

#include "store/ItemRow.h"

// The content-encryption switch and the private key (ContentKey), which may change only while
// nothing is locked. The commands talk to the user through the dialogs service.

// True when any row is locked, with or without its check mark.
bool LockedVarmi(const store::ItemRows& rows);
// At main-window creation: ContentKey from Private128 (when it exists), the switch from
// settings.ini ("ContentEncryption" = "ON"). Returns why Private128 could not be read (empty when
// it was read or is absent).
QString LoadContentSettings();
// The "Content Encryption (SLOW)" command; returns the switch's state afterwards.
bool ToggleContentEncryption(const store::ItemRows& rows);
// The "Change Private Key..." command.
void ChangePrivateKey(const store::ItemRows& rows);
