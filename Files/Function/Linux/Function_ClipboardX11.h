// What the X clipboard's owner offers, asked of the owner itself: SDL reads an empty text as no text.
#pragma once

enum class ClipboardOffer { Unknown, Text, NoText };

// Whether the owner of the X clipboard lists a text among the forms it offers; NoText when nobody owns it.
// Unknown where SDL does not drive an X display or the display cannot be reached. Waits at most a second for
// the owner's answer, pumping SDL's events meanwhile so that the runner's own clipboard answers too.
ClipboardOffer Function_ClipboardX11_Offer();
