// What a received message holds for a reader: its text, its attachments and
// its header text, as the exports that give a host today's mail read them.
#pragma once

#include "mime/Attachments.h"
#include "mime/HeaderTextAsCp932.h"
#include "mime/HtmlAsText.h"
#include "mime/MessageText.h"
