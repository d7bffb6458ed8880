// The program's binding of the communication library: every call goes through QapCom().
#pragma once
#include "outside/qapcom/qapcom.h"

// The bound library. Another implementation may be put in its place (null restores it).
IQapCom& QapCom();
void SetQapComLibrary(IQapCom* library);
