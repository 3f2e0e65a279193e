[Eine Messreihe auf dem simulierten Labor, ohne Bedienung: Konzentrationen einstellen, die
 Zelle temperieren, warten. Esc fügt jederzeit einen Dialog ein; Batcher > Return setzt die
 Datei mit dem nächsten Befehl fort (der Rest steht in series.rst).]
Inert He  OHq H2O  Reakt Toluol 1  Scav NC 0
SollSumflow 1300  SollpZelle 100  SollTrohr 300
[das Bad für 298 K setzen, ohne zu warten]
EinstTbad 298 0
SollcOHq 3000  SollcReakt 1500
EinstKonz
ProtIstWerte
[die Zelle auf 280 K kühlen und warten, bis sie unter 281 K ist; dann zehn Minuten]
EinstTbad 280 -281 0
WartAnfang WartDauer 600 WartWarte
SollcReakt 3000 EinstKonz
ZeigeZeit
[zurück auf 298 K: warten, bis die Zelle über 297 K ist]
EinstTbad 298 297 0
ProtIstWerte
BatMsg :Messreihe fertig
Ende
