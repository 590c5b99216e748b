"""The PC's sixteen text colours (CGA, as code page 437 screens are drawn
in), once for every screen tool.

The eight colour numbers are the attribute's (and ESC[3Xm's) order; NAMES
are the same eight as pyte names them (yellow is the PC's brown); NORMAL
and BRIGHT give each name's colour without and with the bright bit.
"""

BLACK, RED, GREEN, BROWN, BLUE, MAGENTA, CYAN, WHITE = range(8)

NAMES = ("black", "red", "green", "brown", "blue", "magenta", "cyan", "white")

NORMAL = {
    "black": (0, 0, 0), "red": (170, 0, 0), "green": (0, 170, 0), "brown": (170, 85, 0),
    "blue": (0, 0, 170), "magenta": (170, 0, 170), "cyan": (0, 170, 170), "white": (170, 170, 170),
}
BRIGHT = {
    "black": (85, 85, 85), "red": (255, 85, 85), "green": (85, 255, 85), "brown": (255, 255, 85),
    "blue": (85, 85, 255), "magenta": (255, 85, 255), "cyan": (85, 255, 255), "white": (255, 255, 255),
}
