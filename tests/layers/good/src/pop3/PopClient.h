// The dialogue over a channel.
#pragma once
#include "mime/MimePart.h"
#include "net/Channel.h"
#include "ui/DlgMsg.h"
