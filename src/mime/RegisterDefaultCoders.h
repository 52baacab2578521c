// The registrations every coding environment starts with: the
// quoted-printable and base64 transfer coders, and the field coders of the
// text, address and parameter fields.
#pragma once

class CMimeCodingEnvironment;

// Registers into 'environment' itself, whether or not it is current.
void RegisterDefaultCoders(CMimeCodingEnvironment& environment);
