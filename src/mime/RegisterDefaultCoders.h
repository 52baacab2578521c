// The registrations made when the library loads: the quoted-printable and
// base64 transfer coders, and the field coders of the text, address and
// parameter fields.
#pragma once

void RegisterDefaultCoders();
