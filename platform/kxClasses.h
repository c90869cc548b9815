#pragma once
/// \file
/// The platform layer's object model in one include.

#include "kxActions.h"
#include "kxApplication.h"
#include "kxClassRegistry.h"
#include "kxCollection.h"
#include "kxComponent.h"
#include "kxDataModule.h"
#include "kxEvents.h"
#include "kxFormReader.h"
#include "kxGraphics.h"
#include "kxMenus.h"
#include "kxPersistent.h"
#include "kxSet.h"
#include "kxStringList.h"
#include "kxSysUtils.h"
#include "kxTypInfo.h"
#include "kxVariant.h"
